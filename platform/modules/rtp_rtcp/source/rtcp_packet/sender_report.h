#ifndef MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_SENDER_REPORT_H_
#define MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_SENDER_REPORT_H_

#include <vector>

#include "modules/rtp_rtcp/source/ntp_time.h"
#include "modules/rtp_rtcp/source/rtcp_packet/common_header.h"
#include "modules/rtp_rtcp/source/rtcp_packet/report_block.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_packet.h"

namespace webrtc {
namespace rtcp {

// Sender report (RFC 3550 6.4.1), PT 200.
//   | V=2|P|   RC  |   PT=SR=200   |             length              |
//   |                         SSRC of sender                         |
//   |              NTP timestamp, most significant word              |
//   |              NTP timestamp, least significant word             |
//   |                         RTP timestamp                          |
//   |                     sender's packet count                      |
//   |                      sender's octet count                      |
//   |                   report blocks, 24 bytes each                 |
class SenderReport : public RtcpPacket {
 public:
  static constexpr uint8_t kPacketType = 200;
  static constexpr size_t kMaxNumberOfReportBlocks = 0x1F;

  bool Parse(const CommonHeader& packet);

  NtpTime ntp() const { return ntp_; }
  uint32_t rtp_timestamp() const { return rtp_timestamp_; }
  uint32_t sender_packet_count() const { return sender_packet_count_; }
  uint32_t sender_octet_count() const { return sender_octet_count_; }
  const std::vector<ReportBlock>& report_blocks() const { return report_blocks_; }

  void SetNtp(NtpTime ntp) { ntp_ = ntp; }
  void SetRtpTimestamp(uint32_t rtp_timestamp) { rtp_timestamp_ = rtp_timestamp; }
  void SetPacketCount(uint32_t count) { sender_packet_count_ = count; }
  void SetOctetCount(uint32_t count) { sender_octet_count_ = count; }
  // False once kMaxNumberOfReportBlocks are held.
  bool AddReportBlock(const ReportBlock& block);

  size_t BlockLength() const override;
  void Serialize(std::vector<uint8_t>* out) const override;

 private:
  static constexpr size_t kSenderInfoLength = 24;

  NtpTime ntp_;
  uint32_t rtp_timestamp_ = 0;
  uint32_t sender_packet_count_ = 0;
  uint32_t sender_octet_count_ = 0;
  std::vector<ReportBlock> report_blocks_;
};

}  // namespace rtcp
}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTCP_PACKET_SENDER_REPORT_H_
