#include "rtc_base/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
  std::thread waiter([&] { result = e.Wait(1000) ? 1 : 0; });
  // The wait measures from when it starts: let it start first.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  clock.AdvanceTime(999);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
