#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_BYE_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_BYE_H_

#include <string>
#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_packet.h"

namespace webrtc {
namespace rtcp {

// Goodbye (RFC 3550 6.6), PT 203. The first SSRC is the sender's.
//   | V=2|P|   SC  |   PT=BYE=203  |             length              |
//   |                           SSRC/CSRC                            |
//   :                              ...                               :
//   |     length    |               reason for leaving ...           |
class Bye : public RtcpPacket {
 public:
  static constexpr uint8_t kPacketType = 203;
  static constexpr size_t kMaxNumberOfCsrcs = 0x1F - 1;

  bool Parse(const CommonHeader& packet);

  const std::vector<uint32_t>& csrcs() const { return csrcs_; }
  const std::string& reason() const { return reason_; }
  bool SetCsrcs(std::vector<uint32_t> csrcs);
  // False for a reason longer than 255 bytes.
  bool SetReason(std::string reason);

  size_t BlockLength() const override;
  void Serialize(std::vector<uint8_t>* out) const override;

 private:
  std::vector<uint32_t> csrcs_;
  std::string reason_;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_BYE_H_
