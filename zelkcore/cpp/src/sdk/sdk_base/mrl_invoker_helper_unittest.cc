#include "sdk/sdk_base/mrl_invoker_helper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "rtc_base/event.h"
#include "rtc_base/fake_clock.h"

namespace zelk {
namespace {

class InfoSink : public rtc::LogSink {
 public:
  using rtc::LogSink::OnLogMessage;
  void OnLogMessage(const std::string& msg, rtc::LoggingSeverity, const char*) override {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back(msg);
  }
  void OnLogMessage(const std::string&) override {}
  std::vector<std::string> InvokeLines() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    for (auto& l : lines_)
      if (l.find("invoke time: ") != std::string::npos) out.push_back(l);
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

class MrlInvokerHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rtc::LogMessage::AddLogToStream(&sink_, rtc::LS_INFO);
    thread_ = rtc::Thread::Create();
    thread_->SetName("zelkcore_thread", nullptr);
    thread_->Start();
  }
  void TearDown() override {
    thread_->Stop();
    rtc::LogMessage::RemoveLogToStream(&sink_);
  }
  InfoSink sink_;
  std::unique_ptr<rtc::Thread> thread_;
};

TEST_F(MrlInvokerHelperTest, InvokeReturnsResultOnItsThread) {
  MrlInvokerHelper helper(thread_.get(), "room");
  EXPECT_FALSE(helper.IsCurrent());
  bool on_thread = helper.Invoke<bool>(RTC_FROM_HERE, [&] { return helper.IsCurrent(); });
  EXPECT_TRUE(on_thread);
  helper.Invoke<void>(RTC_FROM_HERE, [] {});
}

// The slow-invoke line counts the time spent waiting in the queue. A fake
// clock makes the durations exact.
TEST_F(MrlInvokerHelperTest, SlowInvokeLogsQueueAndRunTime) {
  rtc::ScopedFakeClock clock;
  MrlInvokerHelper helper(thread_.get(), "room");
  struct Case {
    int queue_ms;
    int run_ms;
    const char* logged;  // nullptr: no line
  } cases[] = {{0, 9, nullptr}, {15, 1, "invoke time: 16ms"}, {0, 10, "invoke time: 10ms"}};
  for (const auto& c : cases) {
    const size_t before = sink_.InvokeLines().size();
    rtc::Event busy_started, release_busy;
    // Keep the thread busy for `queue_ms` before our invoke reaches it.
    thread_->PostTask(RTC_FROM_HERE, [&] {
      busy_started.Set();
      release_busy.Wait(rtc::Event::kForever);
    });
    ASSERT_TRUE(busy_started.Wait(5000));
    std::thread caller([&] {
      helper.Invoke<void>(RTC_FROM_HERE, [&] { clock.FakeClock::AdvanceTime(c.run_ms); });
    });
    // The invoke is queued behind the busy task once the caller has taken
    // its start time; then fake time passes.
    for (int i = 0; i < 10000 && thread_->empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(thread_->empty());
    clock.FakeClock::AdvanceTime(c.queue_ms);
    release_busy.Set();
    caller.join();
    auto lines = sink_.InvokeLines();
    if (!c.logged) {
      EXPECT_EQ(lines.size(), before) << c.run_ms;
      continue;
    }
    ASSERT_EQ(lines.size(), before + 1);
    const std::string& line = lines.back();
    EXPECT_NE(line.find("operator(): (zelkcore:) , thread_'s name: zelkcore_thread, location: "),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("mrl_invoker_helper_unittest.cc"), std::string::npos) << line;
    EXPECT_NE(line.find(c.logged), std::string::npos) << line;
  }
}

TEST_F(MrlInvokerHelperTest, AsyncInvokeFlushAndClear) {
  rtc::ScopedFakeClock clock;
  MrlInvokerHelper helper(thread_.get(), "stream");
  std::atomic<int> runs{0};
  helper.AsyncInvokeDelayed(RTC_FROM_HERE, [&] { ++runs; }, 1000, 1);
  helper.Flush();
  EXPECT_EQ(runs, 1);
  helper.AsyncInvokeDelayed(RTC_FROM_HERE, [&] { runs += 10; }, 1000, 2);
  helper.AsyncInvokeDelayed(RTC_FROM_HERE, [&] { runs += 100; }, 1000, 3);
  helper.Clear(2);
  clock.AdvanceTime(1000);
  EXPECT_EQ(runs, 101);
  helper.AsyncInvokeDelayed(RTC_FROM_HERE, [&] { runs += 1000; }, 1000, 4);
  helper.Clear();
  clock.AdvanceTime(1000);
  EXPECT_EQ(runs, 101);
}

TEST_F(MrlInvokerHelperTest, DestructionDropsPendingWork) {
  rtc::ScopedFakeClock clock;
  std::atomic<int> runs{0};
  {
    MrlInvokerHelper helper(thread_.get(), "peer");
    helper.AsyncInvokeDelayed(RTC_FROM_HERE, [&] { ++runs; }, 10, 0);
  }
  clock.AdvanceTime(10);
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace zelk
