#ifndef RTC_BASE_CLOCK_WAITERS_H_
#define RTC_BASE_CLOCK_WAITERS_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace rtc {

// Anything that waits for a point in time registers here, so that a change of
// the (fake) clock wakes it to look again. Register before locking `mu`, and
// unregister after releasing it.
void RegisterClockWaiter(std::mutex* mu, std::condition_variable* cv);
void UnregisterClockWaiter(std::mutex* mu, std::condition_variable* cv);

// Wakes every registered waiter and every thread's socket server.
void NotifyClockChanged();

// A wait with a time-out calls this, under its own lock, each time it blocks
// until a fake clock moves. Tests wait for the count to grow rather than
// sleep and hope the other thread has read the time and blocked.
void NoteTimedWaitBlocked();
int64_t TimedWaitsBlocked();
// Waits, for at most `max_real_ms` of real time, until TimedWaitsBlocked()
// reaches `count`; false if it did not.
bool WaitForTimedWaitsBlocked(int64_t count, int max_real_ms = 10000);

}  // namespace rtc

#endif  // RTC_BASE_CLOCK_WAITERS_H_
