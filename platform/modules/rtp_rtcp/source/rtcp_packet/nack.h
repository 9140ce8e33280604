#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_NACK_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_NACK_H_

#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/feedback_packet.h"

namespace webrtc {
namespace rtcp {

// Generic NACK (RFC 4585 6.2.1): RTPFB, FMT 1. Each FCI item names one
// lost packet (PID) and, in a bit mask, which of the 16 after it are lost.
//   |            PID                |             BLP               |
class Nack : public FeedbackPacket {
 public:
  static constexpr uint8_t kFeedbackMessageType = 1;
  static constexpr size_t kNackItemLength = 4;
  // The 16-bit length field counts words after the first: two SSRCs, items.
  static constexpr size_t kMaxItems = 0xFFFF - 2;

  // Needs at least one item and a whole number of them.
  bool Parse(const CommonHeader& packet);

  // In the order given; a later id is packed into the item of an earlier
  // one when it falls within the 16 after it (sequence numbers wrap). Ids
  // past what one packet's length field can hold are left out.
  void SetPacketIds(std::vector<uint16_t> ids);
  const std::vector<uint16_t>& packet_ids() const { return packet_ids_; }

  size_t BlockLength() const override;
  void Serialize(std::vector<uint8_t>* out) const override;

 private:
  struct Item {
    uint16_t first_pid;
    uint16_t bitmask;
  };
  void Pack();

  std::vector<Item> items_;
  std::vector<uint16_t> packet_ids_;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_NACK_H_
