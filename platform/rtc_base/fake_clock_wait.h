#ifndef RTC_BASE_FAKE_CLOCK_WAIT_H_
#define RTC_BASE_FAKE_CLOCK_WAIT_H_

#include <chrono>
#include <thread>

#include "rtc_base/fake_clock.h"

namespace rtc {

// For tests: steps `clock` by `step_ms` until `cond` holds, for at most
// `max_ms` of fake time. Datagrams still cross loopback in real time, so each
// step also lets `pause` of real time pass; without it a loaded machine lets
// fake time race ahead of them and timers see loss that is not there.
template <typename Cond>
bool WaitWithFakeClock(ScopedFakeClock& clock, Cond&& cond, int max_ms, int step_ms = 10,
                       std::chrono::microseconds pause = std::chrono::milliseconds(1)) {
  for (int t = 0; t <= max_ms; t += step_ms) {
    if (cond()) return true;
    clock.AdvanceTime(step_ms);
    std::this_thread::sleep_for(pause);
  }
  return cond();
}

}  // namespace rtc

#endif  // RTC_BASE_FAKE_CLOCK_WAIT_H_
