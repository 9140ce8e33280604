#include "rtc_base/async_invoker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "rtc_base/event.h"
#include "rtc_base/fake_clock.h"

namespace rtc {
namespace {

TEST(AsyncInvokerTest, RunsOnTargetThread) {
  auto thread = Thread::Create();
  thread->Start();
  AsyncInvoker invoker;
  Event done;
  Thread* seen = nullptr;
  invoker.AsyncInvoke<void>(RTC_FROM_HERE, thread.get(), [&] {
    seen = Thread::Current();
    done.Set();
  });
  ASSERT_TRUE(done.Wait(5000));
  EXPECT_EQ(seen, thread.get());
}

TEST(AsyncInvokerTest, DelayedInvokeCancelledById) {
  ScopedFakeClock clock;
  auto thread = Thread::Create();
  thread->Start();
  AsyncInvoker invoker;
  std::atomic<int> kept{0}, cancelled{0};
  invoker.AsyncInvokeDelayed<void>(RTC_FROM_HERE, thread.get(), [&] { ++cancelled; }, 100, 7);
  invoker.AsyncInvokeDelayed<void>(RTC_FROM_HERE, thread.get(), [&] { ++kept; }, 100, 8);
  invoker.Clear(7);
  clock.AdvanceTime(100);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(kept, 1);
}

TEST(AsyncInvokerTest, FlushRunsPendingCallsNowInOrder) {
  ScopedFakeClock clock;
  auto thread = Thread::Create();
  thread->Start();
  AsyncInvoker invoker;
  std::vector<int> order;
  invoker.AsyncInvokeDelayed<void>(RTC_FROM_HERE, thread.get(), [&] { order.push_back(1); }, 1000);
  invoker.AsyncInvokeDelayed<void>(RTC_FROM_HERE, thread.get(), [&] { order.push_back(2); }, 2000);
  invoker.Flush(thread.get());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  clock.AdvanceTime(3000);
  EXPECT_EQ(order.size(), 2u);  // flushed calls do not run twice
}

TEST(AsyncInvokerTest, DestructionDropsPendingAndWaitsForRunning) {
  auto thread = Thread::Create();
  thread->Start();
  std::atomic<int> runs{0};
  Event started, release;
  std::thread releaser;
  {
    AsyncInvoker invoker;
    invoker.AsyncInvoke<void>(RTC_FROM_HERE, thread.get(), [&] {
      started.Set();
      release.Wait(Event::kForever);
      ++runs;
    });
    invoker.AsyncInvoke<void>(RTC_FROM_HERE, thread.get(), [&] { runs += 100; });
    ASSERT_TRUE(started.Wait(5000));
    // Releases the running call once the destructor has dropped the queued
    // one, so only the wait for the running call is left.
    releaser = std::thread([&] {
      for (int i = 0; i < 10000 && !thread->empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      release.Set();
    });
  }  // waits for the running call, drops the queued one
  releaser.join();
  EXPECT_EQ(runs, 1);
  thread->Invoke<void>(RTC_FROM_HERE, [] {});
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace rtc
