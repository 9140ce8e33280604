#include "rtc_base/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "rtc_base/clock_waiters.h"
#include "rtc_base/fake_clock.h"

namespace rtc {
namespace {

TEST(EventTest, AutoResetConsumesSignal) {
  Event e;
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));
}

TEST(EventTest, ManualResetStaysSignaled) {
  Event e(true, false);
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(0));
  e.Reset();
  EXPECT_FALSE(e.Wait(0));
}

TEST(EventTest, TimeoutFollowsFakeClock) {
  ScopedFakeClock clock;
  Event e;
  std::atomic<int> result{-1};
  const int64_t blocked = TimedWaitsBlocked();
  std::thread waiter([&] { result = e.Wait(1000) ? 1 : 0; });
  // The wait measures from when it starts: step the clock once it has.
  EXPECT_TRUE(WaitForTimedWaitsBlocked(blocked + 1));
  clock.AdvanceTime(999);
  // Woken by the step, it has looked at the clock again and waits on.
  EXPECT_TRUE(WaitForTimedWaitsBlocked(blocked + 2));
  EXPECT_EQ(result, -1);
  clock.AdvanceTime(1);
  waiter.join();
  EXPECT_EQ(result, 0);
}

TEST(EventTest, SetWakesWaiterOnAnotherThread) {
  Event e;
  std::thread setter([&] { e.Set(); });
  EXPECT_TRUE(e.Wait(Event::kForever));
  setter.join();
}

}  // namespace
}  // namespace rtc
