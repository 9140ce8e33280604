#include "modules/rtp_rtcp/source/report_block_rtt.h"

#include <algorithm>

#include "modules/rtp_rtcp/source/ntp_time.h"

namespace webrtc {

std::optional<int64_t> RttMsFromReportBlock(const rtcp::ReportBlock& block,
                                            uint32_t receive_time_compact_ntp) {
  if (block.last_sr() == 0)
    return std::nullopt;
  uint32_t rtt_ntp = receive_time_compact_ntp - block.last_sr() - block.delay_since_last_sr();
  int64_t rtt_ms = CompactNtpIntervalToMs(static_cast<int32_t>(rtt_ntp));
  return std::max<int64_t>(rtt_ms, 1);
}

void RttStats::AddRttMs(int64_t rtt_ms) {
  last_ms_ = rtt_ms;
  min_ms_ = count_ == 0 ? rtt_ms : std::min(min_ms_, rtt_ms);
  max_ms_ = count_ == 0 ? rtt_ms : std::max(max_ms_, rtt_ms);
  sum_ms_ += rtt_ms;
  ++count_;
}

}  // namespace webrtc
