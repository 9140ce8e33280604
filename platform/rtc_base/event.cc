#include "rtc_base/event.h"

#include <chrono>

#include "rtc_base/clock_waiters.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace rtc {

Event::Event() : Event(false, false) {}

Event::Event(bool manual_reset, bool initially_signaled)
    : is_manual_reset_(manual_reset), event_status_(initially_signaled) {}

Event::~Event() = default;

void Event::Set() {
  std::lock_guard<std::mutex> lock(mu_);
  event_status_ = true;
  cv_.notify_all();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  event_status_ = false;
}

bool Event::Wait(int give_up_after_ms, int warn_after_ms) {
  RegisterClockWaiter(&mu_, &cv_);
  bool signaled = false;
  {
    std::unique_lock<std::mutex> lock(mu_);
    const int64_t start = TimeMillis();
    bool warned = false;
    while (!event_status_) {
      const int64_t now = TimeMillis();
      const int64_t elapsed = now - start;
      if (give_up_after_ms != kForever && elapsed >= give_up_after_ms) break;
      if (!warned && warn_after_ms != kForever && elapsed >= warn_after_ms) {
        warned = true;
        RTC_LOG(LS_WARNING) << "Event::Wait still waiting after " << elapsed << " ms";
      }
      if (GetClockForTesting()) {
        // Fake time moves only when the clock is advanced, which wakes us.
        if (give_up_after_ms != kForever) NoteTimedWaitBlocked();
        cv_.wait(lock);
      } else {
        int64_t wait_ms = 3600 * 1000;
        if (give_up_after_ms != kForever) wait_ms = give_up_after_ms - elapsed;
        if (!warned && warn_after_ms != kForever && warn_after_ms - elapsed < wait_ms)
          wait_ms = warn_after_ms - elapsed;
        cv_.wait_for(lock, std::chrono::milliseconds(wait_ms));
      }
    }
    signaled = event_status_;
    if (signaled && !is_manual_reset_) event_status_ = false;
  }
  UnregisterClockWaiter(&mu_, &cv_);
  return signaled;
}

}  // namespace rtc
