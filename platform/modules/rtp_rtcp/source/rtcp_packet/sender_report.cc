#include "modules/rtp_rtcp/source/rtcp_packet/sender_report.h"

#include "modules/rtp_rtcp/source/byte_io.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace rtcp {

bool SenderReport::Parse(const CommonHeader& packet) {
  const size_t count = packet.count();
  if (packet.payload_size_bytes() < kSenderInfoLength + count * ReportBlock::kLength) {
    RTC_LOG(LS_WARNING) << "Sender report of " << packet.payload_size_bytes()
                        << " bytes is too short for " << count << " report blocks";
    return false;
  }
  const uint8_t* p = packet.payload();
  SetSenderSsrc(ReadBe32(p));
  ntp_ = NtpTime(ReadBe32(p + 4), ReadBe32(p + 8));
  rtp_timestamp_ = ReadBe32(p + 12);
  sender_packet_count_ = ReadBe32(p + 16);
  sender_octet_count_ = ReadBe32(p + 20);
  report_blocks_.resize(count);
  for (size_t i = 0; i < count; ++i)
    report_blocks_[i].Parse(p + kSenderInfoLength + i * ReportBlock::kLength);
  return true;
}

bool SenderReport::AddReportBlock(const ReportBlock& block) {
  if (report_blocks_.size() >= kMaxNumberOfReportBlocks)
    return false;
  report_blocks_.push_back(block);
  return true;
}

size_t SenderReport::BlockLength() const {
  return CommonHeader::kHeaderSizeBytes + kSenderInfoLength +
         report_blocks_.size() * ReportBlock::kLength;
}

void SenderReport::Serialize(std::vector<uint8_t>* out) const {
  uint8_t* p = Append(out, BlockLength());
  WriteCommonHeader(static_cast<uint8_t>(report_blocks_.size()), kPacketType,
                    BlockLength() - CommonHeader::kHeaderSizeBytes, p);
  p += CommonHeader::kHeaderSizeBytes;
  WriteBe32(p, sender_ssrc());
  WriteBe32(p + 4, ntp_.seconds());
  WriteBe32(p + 8, ntp_.fractions());
  WriteBe32(p + 12, rtp_timestamp_);
  WriteBe32(p + 16, sender_packet_count_);
  WriteBe32(p + 20, sender_octet_count_);
  for (size_t i = 0; i < report_blocks_.size(); ++i)
    report_blocks_[i].Write(p + kSenderInfoLength + i * ReportBlock::kLength);
}

}  // namespace rtcp
}  // namespace webrtc
