#include "rtc_base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "rtc_base/clock_waiters.h"
#include "rtc_base/event.h"
#include "rtc_base/fake_clock.h"

namespace rtc {
namespace {

class RecordingHandler : public MessageHandler {
 public:
  ~RecordingHandler() override { ClearMessages(); }
  void OnMessage(Message* msg) override {
    std::lock_guard<std::mutex> lock(mu_);
    ids_.push_back(msg->message_id);
  }
  std::vector<uint32_t> ids() {
    std::lock_guard<std::mutex> lock(mu_);
    return ids_;
  }

 private:
  std::mutex mu_;
  std::vector<uint32_t> ids_;
};

TEST(ThreadTest, InvokeRunsOnTargetAndReturnsResult) {
  auto thread = Thread::Create();
  thread->SetName("worker", nullptr);
  ASSERT_TRUE(thread->Start());
  EXPECT_EQ(thread->name(), "worker");
  Thread* seen = nullptr;
  int result = thread->Invoke<int>(RTC_FROM_HERE, [&] {
    seen = Thread::Current();
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(seen, thread.get());
  EXPECT_FALSE(thread->IsCurrent());
}

TEST(ThreadTest, InvokeOnCurrentThreadRunsInline) {
  AutoThread main;
  EXPECT_TRUE(main.IsCurrent());
  EXPECT_EQ(main.Invoke<int>(RTC_FROM_HERE, [] { return 7; }), 7);
}

TEST(ThreadTest, InvokeToStoppedThreadReturnsDefaultWithoutRunning) {
  auto thread = Thread::Create();
  thread->Start();
  thread->Stop();
  bool ran = false;
  int result = thread->Invoke<int>(RTC_FROM_HERE, [&] {
    ran = true;
    return 5;
  });
  EXPECT_FALSE(ran);
  EXPECT_EQ(result, 0);
}

TEST(ThreadTest, InvokeWaitingWhileTargetStopsIsReleased) {
  auto thread = Thread::Create();
  thread->Start();
  Event blocker;
  // Occupy the thread so our invoke waits in its queue, then stop it.
  thread->PostTask(RTC_FROM_HERE, [&] { blocker.Wait(Event::kForever); });
  std::atomic<bool> returned{false};
  std::thread caller([&] {
    thread->Invoke<void>(RTC_FROM_HERE, [] {});
    returned = true;
  });
  std::thread stopper([&] { thread->Stop(); });
  blocker.Set();
  stopper.join();
  caller.join();
  EXPECT_TRUE(returned);
}

TEST(ThreadTest, ThreadsInvokingEachOtherDoNotDeadlock) {
  auto a = Thread::Create();
  auto b = Thread::Create();
  a->Start();
  b->Start();
  int value = a->Invoke<int>(RTC_FROM_HERE, [&] {
    return b->Invoke<int>(RTC_FROM_HERE, [&] { return a->Invoke<int>(RTC_FROM_HERE, [] { return 3; }); });
  });
  EXPECT_EQ(value, 3);
}

// A waits on B, B on C, and C calls back into A: A serves it (its chain).
TEST(ThreadTest, ThreeThreadsInvokingRoundDoNotDeadlock) {
  auto a = Thread::Create();
  auto b = Thread::Create();
  auto c = Thread::Create();
  a->Start();
  b->Start();
  c->Start();
  int value = a->Invoke<int>(RTC_FROM_HERE, [&] {
    return b->Invoke<int>(RTC_FROM_HERE, [&] {
      return c->Invoke<int>(RTC_FROM_HERE, [&] {
        return a->Invoke<int>(RTC_FROM_HERE, [&] {
          // And again one level down: the nested wait keeps the outer link.
          return b->Invoke<int>(RTC_FROM_HERE, [] { return 4; });
        });
      });
    });
  });
  EXPECT_EQ(value, 4);
}

// A thread waiting in an invoke runs only what the threads it waits on ask
// of it; an invoke from anyone else waits until the outer call has
// returned, instead of running nested inside it.
TEST(ThreadTest, UnrelatedInvokeIsNotNestedInsideAWaitingCall) {
  auto a = Thread::Create();
  auto b = Thread::Create();
  auto other = Thread::Create();
  a->Start();
  b->Start();
  other->Start();
  std::atomic<bool> in_outer{false};
  std::atomic<bool> nested{false};
  Event a_waits;
  Event release;
  a->PostTask(RTC_FROM_HERE, [&] {
    in_outer = true;
    b->Invoke<void>(RTC_FROM_HERE, [&] {
      a_waits.Set();
      release.Wait(5000);
    });
    in_outer = false;
  });
  ASSERT_TRUE(a_waits.Wait(5000));
  // While A waits on B, a foreign OS thread and an unrelated rtc::Thread
  // both invoke onto A.
  std::thread foreign([&] {
    a->Invoke<void>(RTC_FROM_HERE, [&] { nested = nested || in_outer; });
  });
  other->PostTask(RTC_FROM_HERE, [&] {
    a->Invoke<void>(RTC_FROM_HERE, [&] { nested = nested || in_outer; });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.Set();
  foreign.join();
  other->Invoke<void>(RTC_FROM_HERE, [] {});
  a->Invoke<void>(RTC_FROM_HERE, [] {});
  EXPECT_FALSE(nested);
}

TEST(ThreadTest, PostedMessagesRunInOrder) {
  auto thread = Thread::Create();
  RecordingHandler handler;
  for (uint32_t i = 1; i <= 5; ++i) thread->Post(RTC_FROM_HERE, &handler, i);
  thread->Start();
  thread->Invoke<void>(RTC_FROM_HERE, [] {});
  EXPECT_EQ(handler.ids(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST(ThreadTest, ClearByHandlerAndId) {
  ScopedFakeClock clock;
  auto thread = Thread::Create();
  thread->Start();
  RecordingHandler a, b;
  thread->PostDelayed(RTC_FROM_HERE, 10, &a, 1);
  thread->PostDelayed(RTC_FROM_HERE, 10, &a, 2);
  thread->PostDelayed(RTC_FROM_HERE, 10, &b, 1);
  thread->Clear(&a, 1);
  clock.AdvanceTime(10);
  EXPECT_EQ(a.ids(), (std::vector<uint32_t>{2}));
  EXPECT_EQ(b.ids(), (std::vector<uint32_t>{1}));
}

TEST(ThreadTest, FakeClockFiresDelayedMessagesInDueOrder) {
  ScopedFakeClock clock;
  auto thread = Thread::Create();
  thread->Start();
  RecordingHandler handler;
  thread->PostDelayed(RTC_FROM_HERE, 30, &handler, 3);
  thread->PostDelayed(RTC_FROM_HERE, 10, &handler, 1);
  thread->PostDelayed(RTC_FROM_HERE, 20, &handler, 2);
  thread->PostDelayed(RTC_FROM_HERE, 20, &handler, 22);  // same time: posting order
  clock.AdvanceTime(9);
  EXPECT_TRUE(handler.ids().empty());
  clock.AdvanceTime(11);
  EXPECT_EQ(handler.ids(), (std::vector<uint32_t>{1, 2, 22}));
  clock.AdvanceTime(10);
  EXPECT_EQ(handler.ids(), (std::vector<uint32_t>{1, 2, 22, 3}));
}

// A socket server that records whether it was woken while blocked.
class BlockingServer : public SocketServer {
 public:
  bool Wait(int max_wait_ms, bool) override {
    std::unique_lock<std::mutex> lock(mu_);
    waits_with_forever_ += max_wait_ms == kForever;
    cv_.wait(lock, [&] { return woken_; });
    woken_ = false;
    return true;
  }
  void WakeUp() override {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
    cv_.notify_all();
  }
  int waits_with_forever() {
    std::lock_guard<std::mutex> lock(mu_);
    return waits_with_forever_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
  int waits_with_forever_ = 0;
};

TEST(ThreadTest, FakeClockWakesThreadBlockedInItsSocketServer) {
  ScopedFakeClock clock;
  BlockingServer server;
  Thread thread(&server);
  thread.Start();
  std::atomic<int> fired{0};
  thread.PostDelayedTask(RTC_FROM_HERE, [&] { ++fired; }, 1000);
  thread.Invoke<void>(RTC_FROM_HERE, [] {});
  clock.AdvanceTime(999);
  EXPECT_EQ(fired, 0);
  clock.AdvanceTime(1);
  EXPECT_EQ(fired, 1);
  // Under a fake clock the thread blocks without a real-time limit. It goes
  // idle once it has nothing due; a loaded machine may take a moment.
  for (int i = 0; i < 200 && server.waits_with_forever() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(server.waits_with_forever(), 0);
  thread.Stop();
}

TEST(ThreadTest, SleepMsFollowsFakeClock) {
  ScopedFakeClock clock;
  std::atomic<bool> woke{false};
  const int64_t blocked = TimedWaitsBlocked();
  std::thread sleeper([&] {
    Thread::SleepMs(500);
    woke = true;
  });
  EXPECT_TRUE(WaitForTimedWaitsBlocked(blocked + 1));  // the sleep has begun
  clock.AdvanceTime(499);
  EXPECT_TRUE(WaitForTimedWaitsBlocked(blocked + 2));  // and goes on after the step
  EXPECT_FALSE(woke);
  clock.AdvanceTime(1);
  sleeper.join();
  EXPECT_TRUE(woke);
}

TEST(ThreadTest, DestroyedHandlerGetsNoMessages) {
  ScopedFakeClock clock;
  auto thread = Thread::Create();
  thread->Start();
  auto handler = std::make_unique<RecordingHandler>();
  thread->PostDelayed(RTC_FROM_HERE, 5, handler.get(), 1);
  handler.reset();
  clock.AdvanceTime(10);  // would touch freed memory under ASan if kept
  EXPECT_TRUE(thread->empty());
}

TEST(ThreadTest, ProcessMessagesWithTimeoutReturns) {
  AutoThread main;
  int runs = 0;
  main.PostTask(RTC_FROM_HERE, [&] { ++runs; });
  EXPECT_TRUE(main.ProcessMessages(10));
  EXPECT_EQ(runs, 1);
}

TEST(ThreadTest, RestartAfterStop) {
  auto thread = Thread::Create();
  thread->Start();
  thread->Stop();
  ASSERT_TRUE(thread->Start());
  EXPECT_EQ(thread->Invoke<int>(RTC_FROM_HERE, [] { return 9; }), 9);
}

}  // namespace
}  // namespace rtc
