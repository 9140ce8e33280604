#ifndef MODULES_PACING_INTERVAL_BUDGET_H_
#define MODULES_PACING_INTERVAL_BUDGET_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// Bytes that may be sent at a target rate: grows with elapsed time, shrinks
// with what is sent. It holds at most one window's worth either way, so a
// burst after an idle spell is bounded and an overshoot is paid back.
// Unless `can_build_up_underuse`, time spent below the rate is not saved up.
class IntervalBudget {
 public:
  static constexpr int64_t kWindowMs = 500;

  explicit IntervalBudget(int64_t initial_target_rate_kbps, bool can_build_up_underuse = false);

  void set_target_rate_kbps(int64_t target_rate_kbps);
  int64_t target_rate_kbps() const { return target_rate_kbps_; }
  void IncreaseBudget(int64_t delta_time_ms);
  void UseBudget(size_t bytes);
  // 0 when the budget is spent or overdrawn.
  size_t bytes_remaining() const;
  // Signed: negative while paying back an overshoot.
  int64_t balance_bytes() const { return bytes_remaining_; }

 private:
  int64_t target_rate_kbps_ = 0;
  int64_t max_bytes_in_budget_ = 0;
  int64_t bytes_remaining_ = 0;
  const bool can_build_up_underuse_;
};

}  // namespace webrtc

#endif  // MODULES_PACING_INTERVAL_BUDGET_H_
