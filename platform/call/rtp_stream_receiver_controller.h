#ifndef CALL_RTP_STREAM_RECEIVER_CONTROLLER_H_
#define CALL_RTP_STREAM_RECEIVER_CONTROLLER_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "call/rtp_packet_sink_interface.h"
#include "modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "rtc_base/copy_on_write_buffer.h"

namespace webrtc {

class RtpPacketReceived;

// Held by a receive stream for each SSRC it takes (media, RTX, FEC);
// destroying it removes the sink.
class RtpStreamReceiverInterface {
 public:
  virtual ~RtpStreamReceiverInterface() = default;
};

// The RTP demultiplexer of a Call, by SSRC. Worker thread only.
class RtpStreamReceiverControllerInterface {
 public:
  virtual ~RtpStreamReceiverControllerInterface() = default;

  // Packets of `ssrc` are parsed with `extensions` and handed to `sink`.
  // Null when the SSRC already has a sink. The sink must outlive the
  // returned object.
  virtual std::unique_ptr<RtpStreamReceiverInterface> CreateReceiver(
      uint32_t ssrc, RtpPacketSinkInterface* sink, const RtpHeaderExtensionMap& extensions) = 0;
};

// The Call's implementation: a map from SSRC to sink and extension map.
class RtpStreamReceiverController : public RtpStreamReceiverControllerInterface {
 public:
  enum class Result { kDelivered, kUnknownSsrc, kMalformed };

  RtpStreamReceiverController();
  ~RtpStreamReceiverController() override;

  std::unique_ptr<RtpStreamReceiverInterface> CreateReceiver(
      uint32_t ssrc, RtpPacketSinkInterface* sink, const RtpHeaderExtensionMap& extensions) override;

  // Parses the datagram with the extension map of its SSRC and hands it on.
  // `arrival_time_ms` is stamped on the parsed packet.
  Result OnRtpPacket(const rtc::CopyOnWriteBuffer& packet, int64_t arrival_time_ms);
  // Hands an already parsed packet (say, a recovered one) to its sink.
  bool OnRecoveredPacket(const RtpPacketReceived& packet);
  // Sees every packet that parsed and has a sink, before the sink (the
  // receive-side estimator). Not owned; may be null.
  void SetPacketObserver(RtpPacketSinkInterface* observer) { packet_observer_ = observer; }

  bool HasReceiver(uint32_t ssrc) const { return sinks_.count(ssrc) != 0; }
  size_t malformed_packets() const { return malformed_packets_; }
  size_t unknown_ssrc_packets() const { return unknown_ssrc_packets_; }

 private:
  class Receiver;
  struct Entry {
    RtpPacketSinkInterface* sink;
    RtpHeaderExtensionMap extensions;
  };
  void Remove(uint32_t ssrc, RtpPacketSinkInterface* sink);

  std::map<uint32_t, Entry> sinks_;
  RtpPacketSinkInterface* packet_observer_ = nullptr;
  size_t malformed_packets_ = 0;
  size_t unknown_ssrc_packets_ = 0;
};

}  // namespace webrtc

#endif  // CALL_RTP_STREAM_RECEIVER_CONTROLLER_H_
