#ifndef RTC_BASE_EVENT_H_
#define RTC_BASE_EVENT_H_

#include <condition_variable>
#include <mutex>

namespace rtc {

// A manual- or auto-reset event. Waits are measured on rtc::TimeMillis, so a
// fake clock governs their time-outs.
class Event {
 public:
  static constexpr int kForever = -1;

  Event();  // auto-reset, not signaled
  Event(bool manual_reset, bool initially_signaled);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event();

  void Set();
  void Reset();

  // Returns true when signaled within `give_up_after_ms` (kForever waits for
  // ever). Waiting for ever logs a warning every `warn_after_ms`.
  bool Wait(int give_up_after_ms, int warn_after_ms);
  bool Wait(int give_up_after_ms) {
    return Wait(give_up_after_ms, give_up_after_ms == kForever ? 3000 : kForever);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  const bool is_manual_reset_;
  bool event_status_;
};

}  // namespace rtc

#endif  // RTC_BASE_EVENT_H_
