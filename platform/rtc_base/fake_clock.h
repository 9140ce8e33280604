#ifndef RTC_BASE_FAKE_CLOCK_H_
#define RTC_BASE_FAKE_CLOCK_H_

#include <cstdint>
#include <mutex>

#include "rtc_base/time_utils.h"

namespace rtc {

// A clock that moves only when told. Monotonic time starts at kStartMs so
// that code treating 0 as "never" behaves as on a real device; wall-clock
// time starts at a fixed date.
class FakeClock : public ClockInterface {
 public:
  static constexpr int64_t kStartMs = 100000;
  static constexpr int64_t kStartUtcMs = 1700000000000;

  FakeClock() = default;
  ~FakeClock() override = default;

  int64_t TimeNanos() const override;
  int64_t TimeUTCNanos() const override;

  // Moves time forward (never back) and wakes everything that waits on time.
  void SetTime(int64_t nanos);
  void AdvanceTime(int64_t delta_ms);

 private:
  mutable std::mutex mu_;
  int64_t time_ns_ = kStartMs * kNumNanosecsPerMillisec;
};

// Installs a FakeClock for its lifetime. AdvanceTime also waits until every
// running thread has run the delayed messages that became due, so a test
// sees their effects as soon as it returns.
class ScopedFakeClock : public FakeClock {
 public:
  ScopedFakeClock();
  ~ScopedFakeClock() override;

  void AdvanceTime(int64_t delta_ms);
  void SetTime(int64_t nanos);

 private:
  ClockInterface* prev_clock_;
};

}  // namespace rtc

#endif  // RTC_BASE_FAKE_CLOCK_H_
