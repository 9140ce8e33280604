#include "rtc_base/fake_clock.h"

#include "rtc_base/clock_waiters.h"
#include "rtc_base/thread.h"

namespace rtc {

int64_t FakeClock::TimeNanos() const {
  std::lock_guard<std::mutex> lock(mu_);
  return time_ns_;
}

int64_t FakeClock::TimeUTCNanos() const {
  std::lock_guard<std::mutex> lock(mu_);
  return (kStartUtcMs - kStartMs) * kNumNanosecsPerMillisec + time_ns_;
}

void FakeClock::SetTime(int64_t nanos) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (nanos > time_ns_) time_ns_ = nanos;
  }
  if (GetClockForTesting() == this) NotifyClockChanged();
}

void FakeClock::AdvanceTime(int64_t delta_ms) {
  SetTime(TimeNanos() + delta_ms * kNumNanosecsPerMillisec);
}

ScopedFakeClock::ScopedFakeClock() { prev_clock_ = SetClockForTesting(this); }

ScopedFakeClock::~ScopedFakeClock() { SetClockForTesting(prev_clock_); }

void ScopedFakeClock::AdvanceTime(int64_t delta_ms) {
  FakeClock::AdvanceTime(delta_ms);
  ThreadManager::Instance()->ProcessAllMessageQueuesForTesting();
}

void ScopedFakeClock::SetTime(int64_t nanos) {
  FakeClock::SetTime(nanos);
  ThreadManager::Instance()->ProcessAllMessageQueuesForTesting();
}

}  // namespace rtc
