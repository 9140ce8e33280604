#include "base/signal_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "rtc_base/event.h"

namespace zelk {
namespace {

struct Counters {
  std::atomic<int> starts{0};
  std::atomic<int> works{0};
  std::atomic<int> stops{0};
  std::atomic<int> dones{0};
  std::atomic<int> signals{0};
  std::atomic<int> destroyed{0};
};

class TestSignalThread : public SignalThread {
 public:
  TestSignalThread(Counters* c, rtc::Event* gate) : c_(c), gate_(gate) {}

  void OnWorkStart() override { ++c_->starts; }
  void DoWork() override {
    if (gate_) gate_->Wait(rtc::Event::kForever);
    ++c_->works;
  }
  void OnWorkStop() override { ++c_->stops; }
  void OnWorkDone() override { ++c_->dones; }

 protected:
  ~TestSignalThread() override { ++c_->destroyed; }

 private:
  Counters* c_;
  rtc::Event* gate_;
};

class Listener : public sigslot::has_slots<> {
 public:
  explicit Listener(Counters* c) : c_(c) {}
  void OnDone(SignalThread*) { ++c_->signals; }

 private:
  Counters* c_;
};

class SignalThreadTest : public ::testing::Test {
 protected:
  // Pumps the owner thread until `done` or a bounded time passes.
  template <typename Pred>
  bool PumpUntil(Pred done) {
    for (int i = 0; i < 500 && !done(); ++i) owner_.ProcessMessages(10);
    return done();
  }
  rtc::AutoThread owner_;
  Counters c_;
  Listener listener_{&c_};
};

TEST_F(SignalThreadTest, CompletesAndRunsAgainAfterStart) {
  auto* t = new TestSignalThread(&c_, nullptr);
  t->SignalWorkDone.connect(&listener_, &Listener::OnDone);
  t->Start();
  ASSERT_TRUE(PumpUntil([&] { return c_.signals == 1; }));
  EXPECT_EQ(c_.dones, 1);
  t->Start();  // reusable after completion
  ASSERT_TRUE(PumpUntil([&] { return c_.signals == 2; }));
  EXPECT_EQ(c_.works, 2);
  EXPECT_EQ(c_.starts, 2);
  t->Release();
  EXPECT_EQ(c_.destroyed, 1);
}

TEST_F(SignalThreadTest, StartWhileRunningDoesNothing) {
  rtc::Event gate;
  auto* t = new TestSignalThread(&c_, &gate);
  t->SignalWorkDone.connect(&listener_, &Listener::OnDone);
  t->Start();
  t->Start();
  gate.Set();
  ASSERT_TRUE(PumpUntil([&] { return c_.signals == 1; }));
  EXPECT_EQ(c_.starts, 1);
  EXPECT_EQ(c_.works, 1);
  t->Destroy(true);
  EXPECT_EQ(c_.destroyed, 1);
}

TEST_F(SignalThreadTest, ReleaseWhileRunningSignalsOnceThenGoes) {
  rtc::Event gate;
  auto* t = new TestSignalThread(&c_, &gate);
  t->SignalWorkDone.connect(&listener_, &Listener::OnDone);
  t->Start();
  t->Release();
  EXPECT_EQ(c_.destroyed, 0);
  gate.Set();
  ASSERT_TRUE(PumpUntil([&] { return c_.destroyed == 1; }));
  EXPECT_EQ(c_.signals, 1);
}

TEST_F(SignalThreadTest, DestroyWithoutWaitDropsLastReferenceWithoutSignal) {
  rtc::Event gate;
  auto* t = new TestSignalThread(&c_, &gate);
  t->SignalWorkDone.connect(&listener_, &Listener::OnDone);
  t->Start();
  t->Destroy(false);  // returns at once
  EXPECT_EQ(c_.stops, 1);
  EXPECT_EQ(c_.destroyed, 0);
  gate.Set();
  ASSERT_TRUE(PumpUntil([&] { return c_.destroyed == 1; }));
  EXPECT_EQ(c_.signals, 0);
}

TEST_F(SignalThreadTest, DestroyWithWaitJoinsAndDeletes) {
  rtc::Event gate;
  auto* t = new TestSignalThread(&c_, &gate);
  t->SignalWorkDone.connect(&listener_, &Listener::OnDone);
  t->Start();
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Set();
  });
  t->Destroy(true);
  opener.join();
  // The completion message was posted before the join; it drops the last
  // reference without the signal.
  ASSERT_TRUE(PumpUntil([&] { return c_.destroyed == 1; }));
  EXPECT_EQ(c_.signals, 0);
  EXPECT_EQ(c_.works, 1);
}

TEST_F(SignalThreadTest, DestroyBeforeStartDeletes) {
  auto* t = new TestSignalThread(&c_, nullptr);
  t->Destroy(false);
  EXPECT_EQ(c_.destroyed, 1);
}

}  // namespace
}  // namespace zelk
