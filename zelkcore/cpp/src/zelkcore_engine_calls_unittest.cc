#include "zelkcore_engine_calls.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "gtest/gtest.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace {

class EngineCallsTest : public ::testing::Test {
 protected:
  EngineCallsTest() : engine_(rtc::Thread::Create()), other_(rtc::Thread::Create()) {
    engine_->SetName("engine", nullptr);
    engine_->Start();
    other_->SetName("other", nullptr);
    other_->Start();
    calls_ = std::make_unique<EngineCalls>(engine_.get());
  }
  ~EngineCallsTest() override {
    engine_->Stop();
    other_->Stop();
  }

  // Bounded: a caller that never arrives fails the test.
  void WaitForCaller() {
    for (int i = 0; i < 2000 && calls_->waiting_for_testing() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(calls_->waiting_for_testing(), 1u);
    // Registered before it is posted: wait for its task too.
    for (int i = 0; i < 2000 && engine_->size() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(engine_->size(), 1u);
  }

  std::unique_ptr<rtc::Thread> engine_;
  std::unique_ptr<rtc::Thread> other_;
  std::unique_ptr<EngineCalls> calls_;
};

TEST_F(EngineCallsTest, RunsOnTheEngineThreadAndInPlaceThere) {
  EXPECT_EQ(calls_->Run(RTC_FROM_HERE, -1, [&] { return engine_->IsCurrent() ? 7 : 0; }), 7);
  const int nested = engine_->Invoke<int>(RTC_FROM_HERE, [&] {
    return calls_->Run(RTC_FROM_HERE, -1, [&] { return engine_->IsCurrent() ? 8 : 0; });
  });
  EXPECT_EQ(nested, 8);
}

// The platform runs blocking invokes towards a thread while that thread
// waits in one of its own; an engine operation must not start in the middle
// of another that way.
TEST_F(EngineCallsTest, NoCallRunsInsideAnotherOnesBlockingInvoke) {
  std::atomic<bool> in_operation{false};
  std::atomic<bool> overlapped{false};
  std::promise<void> other_waiting;
  std::promise<void> let_other_go;
  std::shared_future<void> go = let_other_go.get_future().share();

  // An operation that waits on another thread, as volume calls wait on
  // the worker.
  auto first = std::async(std::launch::async, [&] {
    calls_->Run(RTC_FROM_HERE, [&] {
      in_operation = true;
      other_->Invoke<void>(RTC_FROM_HERE, [&] {
        other_waiting.set_value();
        go.wait();
      });
      in_operation = false;
    });
  });
  other_waiting.get_future().wait();
  auto second = std::async(std::launch::async, [&] {
    return calls_->Run(RTC_FROM_HERE, -1, [&] {
      overlapped = in_operation.load();
      return 1;
    });
  });
  // Give the second call every chance to run too early.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  let_other_go.set_value();
  first.wait();
  EXPECT_EQ(second.get(), 1);
  EXPECT_FALSE(overlapped.load());
}

// A teardown on the engine thread refuses the calls queued behind it.
TEST_F(EngineCallsTest, RefusedCallsReturnTheirRefusalWithoutRunning) {
  std::promise<void> engine_busy;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  engine_->PostTask(RTC_FROM_HERE, [this, &engine_busy, released] {
    engine_busy.set_value();
    released.wait();
    calls_->Refuse();
  });
  engine_busy.get_future().wait();
  std::atomic<bool> ran{false};
  auto waiting = std::async(std::launch::async, [&] {
    return calls_->Run(RTC_FROM_HERE, -7, [&] {
      ran = true;
      return 0;
    });
  });
  WaitForCaller();
  release.set_value();
  EXPECT_EQ(waiting.get(), -7);
  EXPECT_EQ(calls_->Run(RTC_FROM_HERE, -7, [] { return 0; }), -7);
  engine_->Invoke<void>(RTC_FROM_HERE, [&] { calls_->Resume(); });
  EXPECT_EQ(calls_->Run(RTC_FROM_HERE, -7, [] { return 3; }), 3);
  EXPECT_FALSE(ran.load());
}

TEST_F(EngineCallsTest, CallerIsReleasedWhenItsTaskIsDropped) {
  std::promise<void> engine_busy;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  engine_->PostTask(RTC_FROM_HERE, [&engine_busy, released] {
    engine_busy.set_value();
    released.wait();
  });
  engine_busy.get_future().wait();
  auto waiting = std::async(std::launch::async,
                            [&] { return calls_->Run(RTC_FROM_HERE, -9, [] { return 0; }); });
  WaitForCaller();
  engine_->Clear(nullptr);  // as a stopping thread drops its queue
  EXPECT_EQ(waiting.get(), -9);
  release.set_value();
  engine_->Invoke<void>(RTC_FROM_HERE, [] {});  // the busy task is over
}

}  // namespace
}  // namespace zelk
