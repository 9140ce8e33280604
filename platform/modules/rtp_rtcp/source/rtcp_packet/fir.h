#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_FIR_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_FIR_H_

#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/feedback_packet.h"

namespace webrtc {
namespace rtcp {

// Full intra request (RFC 5104 4.3.1): PSFB, FMT 4. The media SSRC field is
// 0; each FCI entry names a sender and a command sequence number.
//   |                              SSRC                             |
//   | Seq nr.       |    Reserved                                   |
class Fir : public FeedbackPacket {
 public:
  static constexpr uint8_t kFeedbackMessageType = 4;
  static constexpr size_t kFciLength = 8;
  static constexpr size_t kMaxRequests = (0xFFFF - 2) / 2;
  struct Request {
    uint32_t ssrc = 0;
    uint8_t seq_nr = 0;
  };

  // Needs at least one entry and a whole number of them.
  bool Parse(const CommonHeader& packet);

  const std::vector<Request>& requests() const { return requests_; }
  // False past what one packet's 16-bit length field can hold.
  bool AddRequestTo(uint32_t ssrc, uint8_t seq_num) {
    if (requests_.size() >= kMaxRequests)
      return false;
    requests_.push_back({ssrc, seq_num});
    return true;
  }

  size_t BlockLength() const override {
    return CommonHeader::kHeaderSizeBytes + kCommonFeedbackLength + kFciLength * requests_.size();
  }
  void Serialize(std::vector<uint8_t>* out) const override;

 private:
  std::vector<Request> requests_;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_FIR_H_
