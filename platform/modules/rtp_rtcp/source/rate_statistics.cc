#include "modules/rtp_rtcp/source/rate_statistics.h"

#include <algorithm>

namespace webrtc {

RateStatistics::RateStatistics(int64_t max_window_size_ms, float scale)
    : max_window_size_ms_(std::max<int64_t>(max_window_size_ms, 1)),
      scale_(scale),
      current_window_size_ms_(max_window_size_ms_) {}

void RateStatistics::Reset() {
  buckets_.clear();
  accumulated_count_ = 0;
  num_samples_ = 0;
  first_timestamp_ms_.reset();
  overflow_ = false;
  current_window_size_ms_ = max_window_size_ms_;
}

void RateStatistics::Update(int64_t count, int64_t now_ms) {
  if (!buckets_.empty())
    now_ms = std::max(now_ms, buckets_.back().timestamp_ms);
  EraseOld(now_ms);
  if (!first_timestamp_ms_)
    first_timestamp_ms_ = now_ms;
  if (buckets_.empty() || buckets_.back().timestamp_ms != now_ms)
    buckets_.push_back(Bucket{now_ms, 0, 0});
  Bucket& bucket = buckets_.back();
  if (__builtin_add_overflow(bucket.sum, count, &bucket.sum) ||
      __builtin_add_overflow(accumulated_count_, count, &accumulated_count_)) {
    overflow_ = true;
    return;
  }
  ++bucket.num_samples;
  ++num_samples_;
}

std::optional<int64_t> RateStatistics::Rate(int64_t now_ms) const {
  EraseOld(now_ms);
  if (overflow_ || num_samples_ == 0 || !first_timestamp_ms_)
    return std::nullopt;
  int64_t active_window_ms =
      std::min(now_ms - *first_timestamp_ms_ + 1, current_window_size_ms_);
  if (active_window_ms <= 1 || (num_samples_ <= 1 && active_window_ms < current_window_size_ms_))
    return std::nullopt;
  double rate = static_cast<double>(accumulated_count_) * scale_ / active_window_ms;
  return static_cast<int64_t>(rate + 0.5);
}

bool RateStatistics::SetWindowSize(int64_t window_size_ms, int64_t now_ms) {
  if (window_size_ms <= 0 || window_size_ms > max_window_size_ms_)
    return false;
  current_window_size_ms_ = window_size_ms;
  EraseOld(now_ms);
  return true;
}

void RateStatistics::EraseOld(int64_t now_ms) const {
  const int64_t oldest_kept = now_ms - current_window_size_ms_ + 1;
  while (!buckets_.empty() && buckets_.front().timestamp_ms < oldest_kept) {
    accumulated_count_ -= buckets_.front().sum;
    num_samples_ -= buckets_.front().num_samples;
    buckets_.pop_front();
  }
}

}  // namespace webrtc
