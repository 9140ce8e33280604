#include "rtc_base/time_utils.h"

#include <time.h>

#include <atomic>

#include "rtc_base/clock_waiters.h"

namespace rtc {
namespace {
std::atomic<ClockInterface*> g_clock{nullptr};
}  // namespace

ClockInterface* SetClockForTesting(ClockInterface* clock) {
  ClockInterface* previous = g_clock.exchange(clock);
  NotifyClockChanged();
  return previous;
}

ClockInterface* GetClockForTesting() { return g_clock.load(); }

int64_t SystemTimeNanos() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t TimeNanos() {
  ClockInterface* clock = g_clock.load();
  return clock ? clock->TimeNanos() : SystemTimeNanos();
}

int64_t TimeMicros() { return TimeNanos() / kNumNanosecsPerMicrosec; }
int64_t TimeMillis() { return TimeNanos() / kNumNanosecsPerMillisec; }
uint32_t Time32() { return static_cast<uint32_t>(TimeMillis()); }

int64_t TimeUTCMicros() {
  ClockInterface* clock = g_clock.load();
  if (clock) return clock->TimeUTCNanos() / kNumNanosecsPerMicrosec;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kNumMicrosecsPerSec + ts.tv_nsec / 1000;
}

int64_t TimeUTCMillis() { return TimeUTCMicros() / kNumMicrosecsPerMillisec; }

}  // namespace rtc
