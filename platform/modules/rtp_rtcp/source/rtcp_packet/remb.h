#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_REMB_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_REMB_H_

#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/feedback_packet.h"

namespace webrtc {
namespace rtcp {

// Receiver estimated maximum bitrate (draft-alvestrand-rmcat-remb-03):
// PSFB, FMT 15 (application layer), media SSRC 0.
//   |  Unique identifier 'R' 'E' 'M' 'B'                            |
//   |  Num SSRC     | BR Exp    |  BR Mantissa                      |
//   |   SSRC feedback                                               |
class Remb : public FeedbackPacket {
 public:
  static constexpr uint8_t kFeedbackMessageType = 15;
  static constexpr size_t kMaxNumberOfSsrcs = 0xFF;

  // False when the identifier is not "REMB" (another application message),
  // the SSRC list is cut, or the bitrate does not fit 64 bits.
  bool Parse(const CommonHeader& packet);

  uint64_t bitrate_bps() const { return bitrate_bps_; }
  const std::vector<uint32_t>& ssrcs() const { return ssrcs_; }
  void SetBitrateBps(uint64_t bitrate_bps) { bitrate_bps_ = bitrate_bps; }
  bool SetSsrcs(std::vector<uint32_t> ssrcs);

  // Whether an application-layer feedback payload is a REMB.
  static bool IsRemb(const CommonHeader& packet);

  size_t BlockLength() const override {
    return CommonHeader::kHeaderSizeBytes + kCommonFeedbackLength + 8 + 4 * ssrcs_.size();
  }
  void Serialize(std::vector<uint8_t>* out) const override;

 private:
  uint64_t bitrate_bps_ = 0;
  std::vector<uint32_t> ssrcs_;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_REMB_H_
