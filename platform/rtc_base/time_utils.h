#ifndef RTC_BASE_TIME_UTILS_H_
#define RTC_BASE_TIME_UTILS_H_

#include <cstdint>

namespace rtc {

constexpr int64_t kNumMillisecsPerSec = 1000;
constexpr int64_t kNumMicrosecsPerMillisec = 1000;
constexpr int64_t kNumMicrosecsPerSec = 1000000;
constexpr int64_t kNumNanosecsPerMillisec = 1000000;
constexpr int64_t kNumNanosecsPerMicrosec = 1000;

// A source of time that tests put in place of the system clocks.
class ClockInterface {
 public:
  virtual ~ClockInterface() = default;
  // Monotonic time.
  virtual int64_t TimeNanos() const = 0;
  // Wall-clock time since the Unix epoch.
  virtual int64_t TimeUTCNanos() const = 0;
};

// Installs `clock` process-wide (nullptr restores the system clocks) and
// returns the previous one. Every thread waiting on time is woken so that it
// re-reads the clock.
ClockInterface* SetClockForTesting(ClockInterface* clock);
ClockInterface* GetClockForTesting();

// Monotonic time.
int64_t SystemTimeNanos();
int64_t TimeNanos();
int64_t TimeMicros();
int64_t TimeMillis();
inline int64_t TimeAfter(int64_t elapsed_ms) { return TimeMillis() + elapsed_ms; }
inline int64_t TimeSince(int64_t earlier_ms) { return TimeMillis() - earlier_ms; }
inline int64_t TimeUntil(int64_t later_ms) { return later_ms - TimeMillis(); }
// Milliseconds, cut to 32 bits, as timestamps on the wire use them.
uint32_t Time32();

// Wall-clock time since the Unix epoch.
int64_t TimeUTCMicros();
int64_t TimeUTCMillis();

}  // namespace rtc

#endif  // RTC_BASE_TIME_UTILS_H_
