#include "modules/pacing/interval_budget.h"

#include <algorithm>

namespace webrtc {

IntervalBudget::IntervalBudget(int64_t initial_target_rate_kbps, bool can_build_up_underuse)
    : can_build_up_underuse_(can_build_up_underuse) {
  set_target_rate_kbps(initial_target_rate_kbps);
}

void IntervalBudget::set_target_rate_kbps(int64_t target_rate_kbps) {
  target_rate_kbps_ = std::max<int64_t>(target_rate_kbps, 0);
  // kbps * ms / 8 = bytes.
  max_bytes_in_budget_ = kWindowMs * target_rate_kbps_ / 8;
  bytes_remaining_ = std::clamp(bytes_remaining_, -max_bytes_in_budget_, max_bytes_in_budget_);
}

void IntervalBudget::IncreaseBudget(int64_t delta_time_ms) {
  if (delta_time_ms <= 0)
    return;
  const int64_t bytes = target_rate_kbps_ * delta_time_ms / 8;
  if (bytes_remaining_ < 0 || can_build_up_underuse_) {
    bytes_remaining_ = std::min(bytes_remaining_ + bytes, max_bytes_in_budget_);
  } else {
    // Unused budget of earlier intervals is forgotten.
    bytes_remaining_ = std::min(bytes, max_bytes_in_budget_);
  }
}

void IntervalBudget::UseBudget(size_t bytes) {
  bytes_remaining_ =
      std::max(bytes_remaining_ - static_cast<int64_t>(bytes), -max_bytes_in_budget_);
}

size_t IntervalBudget::bytes_remaining() const {
  return static_cast<size_t>(std::max<int64_t>(bytes_remaining_, 0));
}

}  // namespace webrtc
