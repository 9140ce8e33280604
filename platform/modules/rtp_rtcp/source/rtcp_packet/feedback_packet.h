#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_FEEDBACK_PACKET_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_FEEDBACK_PACKET_H_

#include <cstddef>
#include <cstdint>

#include "modules/rtp_rtcp/source/byte_io.h"
#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_packet.h"

namespace webrtc {
namespace rtcp {

// RFC 4585 6.1 feedback: RTPFB (205) and PSFB (206) share this start.
//   | V=2|P|   FMT   |       PT      |          length               |
//   |                  SSRC of packet sender                         |
//   |                  SSRC of media source                          |
//   :            Feedback Control Information (FCI)                  :
class FeedbackPacket : public RtcpPacket {
 public:
  static constexpr uint8_t kRtpfbType = 205;
  static constexpr uint8_t kPsfbType = 206;
  static constexpr size_t kCommonFeedbackLength = 8;

  uint32_t media_ssrc() const { return media_ssrc_; }
  void SetMediaSsrc(uint32_t ssrc) { media_ssrc_ = ssrc; }

 protected:
  // The payload has at least kCommonFeedbackLength bytes; the caller checked.
  void ParseCommonFeedback(const uint8_t* payload) {
    SetSenderSsrc(ReadBe32(payload));
    media_ssrc_ = ReadBe32(payload + 4);
  }
  // Writes header and both SSRCs; returns where the FCI starts.
  uint8_t* WriteHeaderAndCommonFeedback(uint8_t fmt, uint8_t type, uint8_t* out) const {
    WriteCommonHeader(fmt, type, BlockLength() - CommonHeader::kHeaderSizeBytes, out);
    WriteBe32(out + 4, sender_ssrc());
    WriteBe32(out + 8, media_ssrc_);
    return out + CommonHeader::kHeaderSizeBytes + kCommonFeedbackLength;
  }

 private:
  uint32_t media_ssrc_ = 0;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_FEEDBACK_PACKET_H_
