#include "modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"

#include "modules/rtp_rtcp/source/byte_io.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace rtcp {

bool ReceiverReport::Parse(const CommonHeader& packet) {
  const size_t count = packet.count();
  if (packet.payload_size_bytes() < 4 + count * ReportBlock::kLength) {
    RTC_LOG(LS_WARNING) << "Receiver report of " << packet.payload_size_bytes()
                        << " bytes is too short for " << count << " report blocks";
    return false;
  }
  SetSenderSsrc(ReadBe32(packet.payload()));
  report_blocks_.resize(count);
  for (size_t i = 0; i < count; ++i)
    report_blocks_[i].Parse(packet.payload() + 4 + i * ReportBlock::kLength);
  return true;
}

bool ReceiverReport::AddReportBlock(const ReportBlock& block) {
  if (report_blocks_.size() >= kMaxNumberOfReportBlocks)
    return false;
  report_blocks_.push_back(block);
  return true;
}

size_t ReceiverReport::BlockLength() const {
  return CommonHeader::kHeaderSizeBytes + 4 + report_blocks_.size() * ReportBlock::kLength;
}

void ReceiverReport::Serialize(std::vector<uint8_t>* out) const {
  uint8_t* p = Append(out, BlockLength());
  WriteCommonHeader(static_cast<uint8_t>(report_blocks_.size()), kPacketType,
                    BlockLength() - CommonHeader::kHeaderSizeBytes, p);
  WriteBe32(p + 4, sender_ssrc());
  for (size_t i = 0; i < report_blocks_.size(); ++i)
    report_blocks_[i].Write(p + 8 + i * ReportBlock::kLength);
}

}  // namespace rtcp
}  // namespace webrtc
