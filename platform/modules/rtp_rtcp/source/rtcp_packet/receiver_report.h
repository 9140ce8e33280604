#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_RECEIVER_REPORT_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_RECEIVER_REPORT_H_

#include <vector>

#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"
#include "modules/rtp_rtcp/source/rtcp_packet/report_block.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_packet.h"

namespace webrtc {
namespace rtcp {

// Receiver report (RFC 3550 6.4.2), PT 201.
//   | V=2|P|   RC  |   PT=RR=201   |             length              |
//   |                     SSRC of packet sender                      |
//   |                   report blocks, 24 bytes each                 |
class ReceiverReport : public RtcpPacket {
 public:
  static constexpr uint8_t kPacketType = 201;
  static constexpr size_t kMaxNumberOfReportBlocks = 0x1F;

  bool Parse(const CommonHeader& packet);

  const std::vector<ReportBlock>& report_blocks() const { return report_blocks_; }
  // False once kMaxNumberOfReportBlocks are held.
  bool AddReportBlock(const ReportBlock& block);

  size_t BlockLength() const override;
  void Serialize(std::vector<uint8_t>* out) const override;

 private:
  std::vector<ReportBlock> report_blocks_;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_RECEIVER_REPORT_H_
