#ifndef MODULES_RTP_RTCP_SOURCE_REPORT_BLOCK_RTT_H_
#define MODULES_RTP_RTCP_SOURCE_REPORT_BLOCK_RTT_H_

#include <cstdint>
#include <optional>

#include "modules/rtp_rtcp/source/rtcp_packet/report_block.h"

namespace webrtc {

// Round-trip time from a report block about one of our streams (RFC 3550
// 6.4.1): arrival time - LSR - DLSR, all in 16.16 NTP seconds. Nothing
// when the peer has not had a sender report from us yet (LSR 0). A result
// at or below zero (clock steps, rounding) counts as 1 ms.
std::optional<int64_t> RttMsFromReportBlock(const rtcp::ReportBlock& block,
                                            uint32_t receive_time_compact_ntp);

// Last, lowest, highest and mean of the round-trip times seen.
class RttStats {
 public:
  void AddRttMs(int64_t rtt_ms);

  int64_t last_ms() const { return last_ms_; }
  int64_t min_ms() const { return min_ms_; }
  int64_t max_ms() const { return max_ms_; }
  int64_t average_ms() const { return count_ == 0 ? 0 : sum_ms_ / count_; }
  int64_t count() const { return count_; }

 private:
  int64_t last_ms_ = 0;
  int64_t min_ms_ = 0;
  int64_t max_ms_ = 0;
  int64_t sum_ms_ = 0;
  int64_t count_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_REPORT_BLOCK_RTT_H_
