#ifndef CALL_RTP_PACKET_SINK_INTERFACE_H_
#define CALL_RTP_PACKET_SINK_INTERFACE_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

class RtpPacketReceived;

// Where the Call's demultiplexer hands a parsed incoming RTP packet of one
// SSRC (media, RTX or FEC). Called on the worker thread.
class RtpPacketSinkInterface {
 public:
  virtual ~RtpPacketSinkInterface() = default;
  virtual void OnRtpPacket(const RtpPacketReceived& packet) = 0;
};

// Every stream of a Call sees every incoming RTCP compound packet and takes
// the blocks about its own SSRCs. Called on the worker thread.
class RtcpPacketSinkInterface {
 public:
  virtual ~RtcpPacketSinkInterface() = default;
  virtual void DeliverRtcp(const uint8_t* packet, size_t length) = 0;
};

}  // namespace webrtc

#endif  // CALL_RTP_PACKET_SINK_INTERFACE_H_
