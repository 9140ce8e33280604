/*
 * Drives the manager with a fake clock and a stream that notes when it is polled, in milliseconds
 * since the test began. Its byte count grows evenly with that clock, so a correct upload rate is
 * 2000 kbit/s however late or far apart the answers are. Polls are checked right after the clock
 * moves; snapshots take one more hop to the manager's thread, so tests wait for them in real time
 * first.
 */
#include "sdk/zcore_control/mrl_report_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/time_utils.h"
#include "sdk/zcore_control/bean/mrl_stats_test_reports.h"

namespace zelk {
namespace {

using Name = webrtc::StatsValueName;

// A stream whose peer sends 250 bytes of video every millisecond (2000
// kbit/s) from time 0, and answers each statistics request at once or when
// the test says.
class FakeStream : public MrlReportStatusStream {
 public:
  void GetStats(webrtc::StatsObserver* observer) override {
    std::lock_guard<std::mutex> lock(mu_);
    polls_.push_back(rtc::TimeMillis() - origin_ms_);
    if (answer_at_once_) {
      // Runs with `mu_` held. That works because OnComplete only posts the snapshot; dispatching
      // it within this call would lock `mu_` a second time.
      Answer(observer);
    } else {
      pending_ = observer;
    }
  }
  void DispatchReportStatus(rtc::scoped_refptr<MrlStatsSnapshot> snapshot) override {
    std::lock_guard<std::mutex> lock(mu_);
    snapshots_.push_back(snapshot);
  }

  void set_origin(int64_t ms) { origin_ms_ = ms; }
  void set_answer_at_once(bool v) {
    std::lock_guard<std::mutex> lock(mu_);
    answer_at_once_ = v;
  }
  // Answers the request held back, with the bytes sent by now.
  void AnswerPending() {
    // Takes over the reference, so the data outlives a manager that has already dropped it.
    rtc::scoped_refptr<webrtc::StatsObserver> observer;
    {
      std::lock_guard<std::mutex> lock(mu_);
      observer = pending_;
      pending_ = nullptr;
    }
    if (observer) Answer(observer.get());
  }
  std::vector<int64_t> polls() {
    std::lock_guard<std::mutex> lock(mu_);
    return polls_;
  }
  std::vector<rtc::scoped_refptr<MrlStatsSnapshot>> snapshots() {
    std::lock_guard<std::mutex> lock(mu_);
    return snapshots_;
  }
  // Bounded in real time: snapshots cross to the manager's thread.
  bool WaitSnapshots(size_t n) {
    // About a second at most. Callers assert the result, so that a timeout ends the test before it
    // indexes a missing snapshot.
    for (int i = 0; i < 500; ++i) {
      if (snapshots().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

 private:
  // Counts the bytes at the time of the answer, not of the request: 500000 at 2000 ms and 1000000
  // at 4000 ms. The difference is 4000000 bits over 2000 ms, which is 2000 kbit/s.
  void Answer(webrtc::StatsObserver* observer) {
    test::TestReports r;
    r.Add(webrtc::StatsReport::kStatsReportTypeSsrc, "ssrc_1_send",
          {{Name::kMediaType, "video"},
           {Name::kBytesSent, std::to_string(250 * (rtc::TimeMillis() - origin_ms_))}});
    observer->OnComplete(r.Get());
  }

  std::mutex mu_;
  int64_t origin_ms_ = 0;
  bool answer_at_once_ = true;
  rtc::scoped_refptr<webrtc::StatsObserver> pending_;
  std::vector<int64_t> polls_;
  std::vector<rtc::scoped_refptr<MrlStatsSnapshot>> snapshots_;
};

class ReportStatusManagerTest : public ::testing::Test {
 protected:
  ReportStatusManagerTest()
      : factory_(webrtc::CreateDefaultTaskQueueFactory()),
        manager_(std::make_unique<MrlReportStatusManager>(factory_.get(), [] { return 0; })),
        stream_(new rtc::RefCountedObject<FakeStream>()) {
    stream_->set_origin(rtc::TimeMillis());
  }
  ~ReportStatusManagerTest() override { manager_.reset(); }

  // Declared first, so the fake clock is in place before the manager starts its thread and goes
  // away after it.
  rtc::ScopedFakeClock clock_;
  std::unique_ptr<webrtc::TaskQueueFactory> factory_;
  std::unique_ptr<MrlReportStatusManager> manager_;
  rtc::scoped_refptr<FakeStream> stream_;
};

// Steps of 1999 and 1 check both sides of a due time: nothing just before it, one poll on it.
TEST_F(ReportStatusManagerTest, PollsKeepTheirCadenceAfterALatePoll) {
  manager_->Register(stream_, "r1", 2000);
  manager_->PauseReport("r1", false);
  clock_.AdvanceTime(1999);
  EXPECT_TRUE(stream_->polls().empty());
  clock_.AdvanceTime(1);
  EXPECT_EQ(std::vector<int64_t>({2000}), stream_->polls());
  // The next poll runs 300 ms late...
  clock_.AdvanceTime(2300);
  EXPECT_EQ(std::vector<int64_t>({2000, 4300}), stream_->polls());
  // ...and the one after it is still at 6000.
  clock_.AdvanceTime(1699);
  EXPECT_EQ(2u, stream_->polls().size());
  clock_.AdvanceTime(1);
  EXPECT_EQ(std::vector<int64_t>({2000, 4300, 6000}), stream_->polls());
  clock_.AdvanceTime(2000);
  EXPECT_EQ(std::vector<int64_t>({2000, 4300, 6000, 8000}), stream_->polls());
}

TEST_F(ReportStatusManagerTest, DefaultIntervalUntilSetDelay) {
  manager_->Register(stream_, "r1", 0);
  EXPECT_EQ(2147483647, manager_->data("r1")->interval_ms());
  manager_->SetDelay(3000);
  manager_->SetDelay(0);  // keeps 3000
  manager_->Register(stream_, "r2", -5);
  EXPECT_EQ(3000, manager_->data("r2")->interval_ms());
  manager_->PauseReport("r1", false);
  // r1 is not paused but kept the default it was registered with, as SetDelay only changes later
  // registrations. r2 shares the stream and comes due every 3000 ms, but it is still paused, so it
  // asks for nothing.
  clock_.AdvanceTime(100000);
  EXPECT_TRUE(stream_->polls().empty());
}

TEST_F(ReportStatusManagerTest, RegisterTwiceKeepsOneDataWithTheNewInterval) {
  manager_->Register(stream_, "r1", 2000);
  // Holding the reference lets the pointers be compared: the second Register has to change this
  // data, not replace it.
  rtc::scoped_refptr<MrlReportStatusData> first = manager_->data("r1");
  manager_->Register(stream_, "r1", 1000);
  EXPECT_EQ(first, manager_->data("r1"));
  EXPECT_EQ(1000, first->interval_ms());
}

TEST_F(ReportStatusManagerTest, PauseRememberedBeforeRegister) {
  manager_->PauseReport("r1", false);
  manager_->Register(stream_, "r1", 2000);
  EXPECT_FALSE(manager_->data("r1")->paused());
  // Without a remembered flag a new data starts paused: no request.
  auto other = rtc::scoped_refptr<FakeStream>(new rtc::RefCountedObject<FakeStream>());
  manager_->Register(other, "r2", 2000);
  EXPECT_TRUE(manager_->data("r2")->paused());
  clock_.AdvanceTime(2000);
  EXPECT_EQ(1u, stream_->polls().size());
  EXPECT_TRUE(other->polls().empty());
}

TEST_F(ReportStatusManagerTest, FirstSnapshotHasNoRatesThenRealOnes) {
  manager_->Register(stream_, "r1", 2000);
  manager_->PauseReport("r1", false);
  clock_.AdvanceTime(2000);
  // The first snapshot has nothing before it to compare with, so its rate is 0 although bytes were
  // sent.
  ASSERT_TRUE(stream_->WaitSnapshots(1));
  EXPECT_DOUBLE_EQ(0, stream_->snapshots()[0]->bitrate.upload);
  clock_.AdvanceTime(2000);
  ASSERT_TRUE(stream_->WaitSnapshots(2));
  EXPECT_DOUBLE_EQ(2000, stream_->snapshots()[1]->bitrate.upload);
}

// Ten seconds paused: the first snapshot after it spreads what was sent
// over the time really passed.
TEST_F(ReportStatusManagerTest, NoSpikeAfterAPause) {
  manager_->Register(stream_, "r1", 2000);
  manager_->PauseReport("r1", false);
  clock_.AdvanceTime(2000);
  ASSERT_TRUE(stream_->WaitSnapshots(1));
  manager_->PauseReport("r1", true);
  // One leap, so the poll due at 4000 runs at 12000. Its delay would be 2000 + (4000 - 12000) =
  // -6000, so the schedule starts afresh and the next poll comes at 14000.
  clock_.AdvanceTime(10000);
  EXPECT_EQ(1u, stream_->polls().size());
  manager_->PauseReport("r1", false);
  clock_.AdvanceTime(2000);
  ASSERT_TRUE(stream_->WaitSnapshots(2));
  EXPECT_EQ(14000, stream_->polls().back());
  // 3000000 bytes in the 12000 ms since the first snapshot. Divided by the interval of 2000 ms
  // they would show as 12000 kbit/s.
  EXPECT_DOUBLE_EQ(2000, stream_->snapshots()[1]->bitrate.upload);
  EXPECT_DOUBLE_EQ(2000, stream_->snapshots()[1]->bitrate.video_upload);
}

// An answer 500 ms late covers 2500 ms of traffic.
TEST_F(ReportStatusManagerTest, NoSpikeAfterALateAnswer) {
  manager_->Register(stream_, "r1", 2000);
  manager_->PauseReport("r1", false);
  clock_.AdvanceTime(2000);
  ASSERT_TRUE(stream_->WaitSnapshots(1));
  stream_->set_answer_at_once(false);
  clock_.AdvanceTime(2000);
  clock_.AdvanceTime(500);
  // Arrives at 4500 ms with 625000 bytes more than the first answer: 5000000 bits over 2500 ms.
  // Divided by the interval they would show as 2500 kbit/s.
  stream_->AnswerPending();
  ASSERT_TRUE(stream_->WaitSnapshots(2));
  EXPECT_DOUBLE_EQ(2000, stream_->snapshots()[1]->bitrate.upload);
}

TEST_F(ReportStatusManagerTest, UnRegisterStopsPollsAndDropsLateAnswers) {
  manager_->Register(stream_, "r1", 2000);
  manager_->PauseReport("r1", false);
  stream_->set_answer_at_once(false);
  clock_.AdvanceTime(2000);
  ASSERT_EQ(1u, stream_->polls().size());
  manager_->UnRegister("r1");
  EXPECT_FALSE(manager_->data("r1"));
  // OnComplete finds the thread pointer cleared and returns before posting, so the snapshots can
  // be checked without a wait.
  stream_->AnswerPending();
  clock_.AdvanceTime(6000);
  EXPECT_EQ(1u, stream_->polls().size());
  EXPECT_TRUE(stream_->snapshots().empty());
}

// Both ids share one stream, so a poll from either would show. Both are resumed first, so that it
// is Clear and not the pause that stops them.
TEST_F(ReportStatusManagerTest, ClearDestroysEveryData) {
  manager_->Register(stream_, "r1", 2000);
  manager_->Register(stream_, "r2", 2000);
  manager_->PauseReport("r1", false);
  manager_->PauseReport("r2", false);
  manager_->Clear();
  clock_.AdvanceTime(4000);
  EXPECT_TRUE(stream_->polls().empty());
  EXPECT_FALSE(manager_->data("r2"));
}

TEST_F(ReportStatusManagerTest, AnswerAfterTheManagerIsGone) {
  manager_->Register(stream_, "r1", 2000);
  manager_->PauseReport("r1", false);
  stream_->set_answer_at_once(false);
  clock_.AdvanceTime(2000);
  // Ends the manager's thread while the stream still holds the data as its pending observer. The
  // late answer must find the pointer cleared, or it would post to a thread that is gone.
  manager_.reset();
  stream_->AnswerPending();
  EXPECT_TRUE(stream_->snapshots().empty());
}

}  // namespace
}  // namespace zelk
