#ifndef MODULES_RTP_RTCP_SOURCE_RTP_PACKET_TO_SEND_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_PACKET_TO_SEND_H_

#include <cstdint>
#include <optional>

#include "modules/rtp_rtcp/source/rtp_packet.h"

namespace webrtc {

// An outgoing packet with what the send path needs besides its bytes.
class RtpPacketToSend : public RtpPacket {
 public:
  RtpPacketToSend() = default;
  explicit RtpPacketToSend(const RtpHeaderExtensionMap* extensions,
                           size_t capacity = kIpPacketSize)
      : RtpPacket(extensions, capacity) {}

  int64_t capture_time_ms() const { return capture_time_ms_; }
  void set_capture_time_ms(int64_t time_ms) { capture_time_ms_ = time_ms; }

  std::optional<RtpPacketMediaType> packet_type() const { return packet_type_; }
  void set_packet_type(RtpPacketMediaType type) { packet_type_ = type; }

  // For a retransmission (RTX or a resend on the media SSRC): the sequence
  // number of the packet it repeats.
  std::optional<uint16_t> retransmitted_sequence_number() const {
    return retransmitted_sequence_number_;
  }
  void set_retransmitted_sequence_number(uint16_t seq) { retransmitted_sequence_number_ = seq; }

  bool allow_retransmission() const { return allow_retransmission_; }
  void set_allow_retransmission(bool allow) { allow_retransmission_ = allow; }

  bool is_key_frame() const { return is_key_frame_; }
  void set_is_key_frame(bool is_key_frame) { is_key_frame_ = is_key_frame; }

  bool fec_protect_packet() const { return fec_protect_packet_; }
  void set_fec_protect_packet(bool protect) { fec_protect_packet_ = protect; }

  bool is_red() const { return is_red_; }
  void set_is_red(bool is_red) { is_red_ = is_red; }

 private:
  int64_t capture_time_ms_ = 0;
  std::optional<RtpPacketMediaType> packet_type_;
  std::optional<uint16_t> retransmitted_sequence_number_;
  bool allow_retransmission_ = false;
  bool is_key_frame_ = false;
  bool fec_protect_packet_ = false;
  bool is_red_ = false;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_PACKET_TO_SEND_H_
