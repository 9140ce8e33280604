#ifndef MODULES_RTP_RTCP_SOURCE_RTP_PACKET_RECEIVED_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_PACKET_RECEIVED_H_

#include <cstdint>

#include "modules/rtp_rtcp/include/rtp_header.h"
#include "modules/rtp_rtcp/source/rtp_packet.h"

namespace webrtc {

// An incoming packet with its arrival time and what the receive path learnt.
class RtpPacketReceived : public RtpPacket {
 public:
  RtpPacketReceived() = default;
  explicit RtpPacketReceived(const RtpHeaderExtensionMap* extensions, int64_t arrival_time_ms = 0)
      : RtpPacket(extensions), arrival_time_ms_(arrival_time_ms) {}

  // Fills the legacy header structure, every known extension included.
  void GetHeader(RTPHeader* header) const;

  int64_t arrival_time_ms() const { return arrival_time_ms_; }
  void set_arrival_time_ms(int64_t time_ms) { arrival_time_ms_ = time_ms; }

  // Rebuilt from FEC or unwrapped from RTX rather than received as is.
  bool recovered() const { return recovered_; }
  void set_recovered(bool value) { recovered_ = value; }

  int payload_type_frequency() const { return payload_type_frequency_; }
  void set_payload_type_frequency(int value) { payload_type_frequency_ = value; }

 private:
  int64_t arrival_time_ms_ = 0;
  int payload_type_frequency_ = 0;
  bool recovered_ = false;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_PACKET_RECEIVED_H_
