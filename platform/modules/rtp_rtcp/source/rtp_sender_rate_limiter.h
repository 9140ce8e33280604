#ifndef MODULES_RTP_RTCP_SOURCE_RTP_SENDER_RATE_LIMITER_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_SENDER_RATE_LIMITER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// Caps the rate of some traffic (retransmissions) over a sliding window:
// TryUseRate admits a packet only while the bytes of the window, with it,
// stay within the maximum rate. Time is rtc::TimeMillis. Thread-safe.
class RateLimiter {
 public:
  RateLimiter(int64_t max_window_ms, uint32_t max_rate_bps);
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // True, and the bytes counted, when they fit.
  bool TryUseRate(size_t packet_size_bytes);
  void SetMaxRate(uint32_t max_rate_bps);
  // Between 1 ms and the window given at construction.
  bool SetWindowSize(int64_t window_size_ms);

 private:
  void EraseOld(int64_t now_ms);

  const int64_t max_window_ms_;
  Mutex lock_;
  // (time, bytes) of admitted packets within the window.
  std::deque<std::pair<int64_t, size_t>> sent_;
  int64_t bytes_in_window_ = 0;
  int64_t window_size_ms_;
  uint32_t max_rate_bps_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_SENDER_RATE_LIMITER_H_
