#include "modules/rtp_rtcp/source/rtp_sender_rate_limiter.h"

#include <algorithm>

#include "rtc_base/time_utils.h"

namespace webrtc {

RateLimiter::RateLimiter(int64_t max_window_ms, uint32_t max_rate_bps)
    : max_window_ms_(std::max<int64_t>(max_window_ms, 1)),
      window_size_ms_(max_window_ms_),
      max_rate_bps_(max_rate_bps) {}

void RateLimiter::EraseOld(int64_t now_ms) {
  while (!sent_.empty() && sent_.front().first <= now_ms - window_size_ms_) {
    bytes_in_window_ -= static_cast<int64_t>(sent_.front().second);
    sent_.pop_front();
  }
}

bool RateLimiter::TryUseRate(size_t packet_size_bytes) {
  MutexLock lock(&lock_);
  const int64_t now_ms = rtc::TimeMillis();
  EraseOld(now_ms);
  // Bits the window may hold at the maximum rate.
  const int64_t allowed_bytes = static_cast<int64_t>(max_rate_bps_) * window_size_ms_ / 8000;
  if (bytes_in_window_ + static_cast<int64_t>(packet_size_bytes) > allowed_bytes)
    return false;
  sent_.emplace_back(now_ms, packet_size_bytes);
  bytes_in_window_ += static_cast<int64_t>(packet_size_bytes);
  return true;
}

void RateLimiter::SetMaxRate(uint32_t max_rate_bps) {
  MutexLock lock(&lock_);
  max_rate_bps_ = max_rate_bps;
}

bool RateLimiter::SetWindowSize(int64_t window_size_ms) {
  if (window_size_ms <= 0 || window_size_ms > max_window_ms_)
    return false;
  MutexLock lock(&lock_);
  window_size_ms_ = window_size_ms;
  EraseOld(rtc::TimeMillis());
  return true;
}

}  // namespace webrtc
