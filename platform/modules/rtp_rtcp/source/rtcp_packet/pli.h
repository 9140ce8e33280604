#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_PLI_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_PLI_H_

#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/feedback_packet.h"

namespace webrtc {
namespace rtcp {

// Picture loss indication (RFC 4585 6.3.1): PSFB, FMT 1, no FCI.
class Pli : public FeedbackPacket {
 public:
  static constexpr uint8_t kFeedbackMessageType = 1;

  bool Parse(const CommonHeader& packet);

  size_t BlockLength() const override {
    return CommonHeader::kHeaderSizeBytes + kCommonFeedbackLength;
  }
  void Serialize(std::vector<uint8_t>* out) const override;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_PLI_H_
