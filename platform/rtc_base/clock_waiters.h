#ifndef RTC_BASE_CLOCK_WAITERS_H_
#define RTC_BASE_CLOCK_WAITERS_H_

#include <condition_variable>
#include <mutex>

namespace rtc {

// Anything that waits for a point in time registers here, so that a change of
// the (fake) clock wakes it to look again. Register before locking `mu`, and
// unregister after releasing it.
void RegisterClockWaiter(std::mutex* mu, std::condition_variable* cv);
void UnregisterClockWaiter(std::mutex* mu, std::condition_variable* cv);

// Wakes every registered waiter and every thread's socket server.
void NotifyClockChanged();

}  // namespace rtc

#endif  // RTC_BASE_CLOCK_WAITERS_H_
