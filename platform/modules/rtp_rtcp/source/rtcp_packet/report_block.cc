#include "modules/rtp_rtcp/source/rtcp_packet/report_block.h"

#include "modules/rtp_rtcp/source/byte_io.h"

namespace webrtc {
namespace rtcp {

void ReportBlock::Parse(const uint8_t* data) {
  source_ssrc_ = ReadBe32(data);
  fraction_lost_ = data[4];
  cumulative_lost_ = ReadSignedBe24(data + 5);
  extended_high_seq_num_ = ReadBe32(data + 8);
  jitter_ = ReadBe32(data + 12);
  last_sr_ = ReadBe32(data + 16);
  delay_since_last_sr_ = ReadBe32(data + 20);
}

void ReportBlock::Write(uint8_t* out) const {
  WriteBe32(out, source_ssrc_);
  out[4] = fraction_lost_;
  WriteBe24(out + 5, static_cast<uint32_t>(cumulative_lost_) & 0xFFFFFF);
  WriteBe32(out + 8, extended_high_seq_num_);
  WriteBe32(out + 12, jitter_);
  WriteBe32(out + 16, last_sr_);
  WriteBe32(out + 20, delay_since_last_sr_);
}

bool ReportBlock::SetCumulativeLost(int32_t cumulative_lost) {
  if (cumulative_lost < kMinCumulativeLost || cumulative_lost > kMaxCumulativeLost)
    return false;
  cumulative_lost_ = cumulative_lost;
  return true;
}

}  // namespace rtcp
}  // namespace webrtc
