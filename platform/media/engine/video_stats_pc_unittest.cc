// The video values of the legacy statistics between two of our engines over
// real peer connections (ICE, DTLS-SRTP, bundle on loopback): each name the
// room control's statistics report reads is present with a plausible value,
// and a stall made on the link shows as a freeze. Real time: every wait is
// bounded.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/call/call_factory_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "media/base/test_pattern_capturer.h"
#include "media/engine/media_engine.h"
#include "pc/test/legacy_stats.h"
#include "pc/test/media_peer_pair.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

using test::MediaPeerPair;
using test::WaitUntil;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kCaptureFps = 15;

// The values of the first video ssrc report of `pc` whose id has
// `direction`; empty when there is none.
std::map<std::string, std::string> VideoReport(PeerConnectionInterface* pc, const char* direction) {
  return test::SsrcReport(pc, "video", direction).values;
}

// -1 when the report lacks `name`.
int64_t ValueOf(const std::map<std::string, std::string>& report, const char* name) {
  auto it = report.find(name);
  return it == report.end() ? -1 : std::stoll(it->second);
}

class VideoStatsPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(ZELK_HAVE_CALL)
    GTEST_SKIP() << "This build has no Call";
#endif
    task_queues_ = CreateDefaultTaskQueueFactory();
    calls_ = CreateCallFactory();
    capture_thread_ = rtc::Thread::Create();
    capture_thread_->Start();
    capturer_ = new rtc::RefCountedObject<cricket::TestPatternCapturer>(kWidth, kHeight);
    cricket::MediaEngineDependencies deps;
    deps.task_queue_factory = task_queues_.get();
    MediaPeerPair::Options o;
    // Audio both ways: the callee's Call also sends, so its video receive
    // stream has a round-trip time to work with.
    o.audio = true;
    o.video = true;
    o.call_factory = calls_.get();
    o.task_queue_factory = task_queues_.get();
    o.caller_video_source = capturer_;
    pair_ = std::make_unique<MediaPeerPair>(o, cricket::CreateMediaEngine(std::move(deps)));
  }
  void TearDown() override {
    if (capturer_) capturer_->Stop();
    pair_.reset();
    if (capture_thread_) capture_thread_->Stop();
  }

  std::unique_ptr<TaskQueueFactory> task_queues_;
  std::unique_ptr<CallFactoryInterface> calls_;
  std::unique_ptr<rtc::Thread> capture_thread_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> capturer_;
  std::unique_ptr<MediaPeerPair> pair_;
};

TEST_F(VideoStatsPairTest, ValuesArePlausibleAndAStallIsAFreeze) {
  BuiltInNetworkBehaviorConfig clean;
  clean.queue_delay_ms = 5;
  pair_->caller()->InsertLinkSimulator(clean, 1);
  capturer_->Start(capture_thread_.get(), kCaptureFps);
  ASSERT_TRUE(pair_->Connect(15000));
  PeerConnectionInterface* caller = pair_->caller_proxy();
  PeerConnectionInterface* callee = pair_->callee_proxy();
  // Some seconds of steady video, and a round-trip time measured.
  ASSERT_TRUE(WaitUntil([&] {
    const auto recv = VideoReport(callee, "recv");
    return ValueOf(recv, StatsValueName::kFramesDecoded) >= 45 &&
           ValueOf(recv, StatsValueName::kRtt) > 0;
  }, 30000));

  struct Expect {
    bool send;
    const char* name;
    int64_t min;
    int64_t max;
  };
  const Expect cases[] = {
      {true, StatsValueName::kFramesEncoded, 45, 100000},
      {true, StatsValueName::kZelkSendKeyFramesCount, 1, 100},
      {true, StatsValueName::kHugeFramesSent, 0, 100},
      {true, StatsValueName::kZelkVideoFecSendBitrate, 0, 10000000},
      {true, StatsValueName::kFrameRateSent, 5, 30},
      {false, StatsValueName::kZelkRecvKeyFramesCount, 1, 100},
      {false, StatsValueName::kZelkFrameRatePreDecoded, 5, 30},
      {false, StatsValueName::kFrameRateDecoded, 5, 30},
      // At 15 fps frames are 67 ms apart; a loaded test machine may hold
      // some back, but not for the 1200 ms of the stall below.
      {false, StatsValueName::kInterframeDelayMax, 40, 1000},
      {false, StatsValueName::kZelkJitterBufferEmittedCount, 45, 100000},
      {false, StatsValueName::kJitterBufferDelay, 0, 100000000},
      // Nothing is lost on loopback; FEC may only beat a late packet.
      {false, StatsValueName::kZelkPacketsRecovered, 0, 10},
      {false, StatsValueName::kFreezeCount, 0, 100},
      {false, StatsValueName::kTotalFreezesDuration, 0, 100000},
      {false, StatsValueName::kJitterReceived, 0, 1000},
      {false, StatsValueName::kRtt, 1, 1000},
  };
  const auto send = VideoReport(caller, "send");
  const auto recv = VideoReport(callee, "recv");
  for (const Expect& c : cases) {
    const int64_t v = ValueOf(c.send ? send : recv, c.name);
    EXPECT_GE(v, c.min) << (c.send ? "send " : "recv ") << c.name;
    EXPECT_LE(v, c.max) << (c.send ? "send " : "recv ") << c.name;
  }
  // The average buffer delay the report derives is a sane number of ms.
  const int64_t emitted = ValueOf(recv, StatsValueName::kZelkJitterBufferEmittedCount);
  ASSERT_GT(emitted, 0);
  EXPECT_LT(ValueOf(recv, StatsValueName::kJitterBufferDelay) / emitted, 1000);

  // A stall: nothing crosses the link for over a second.
  const int64_t freezes = ValueOf(recv, StatsValueName::kFreezeCount);
  BuiltInNetworkBehaviorConfig dead = clean;
  dead.loss_percent = 100;
  pair_->caller()->InsertLinkSimulator(dead, 2);
  EXPECT_TRUE(WaitUntil([&] {
    return ValueOf(VideoReport(callee, "recv"), StatsValueName::kInterframeDelayMax) >= 1200;
  }, 10000));
  pair_->caller()->InsertLinkSimulator(clean, 3);
  // Video comes back (by NACK or a fresh key frame), and the gap counts once.
  EXPECT_TRUE(WaitUntil([&] {
    return ValueOf(VideoReport(callee, "recv"), StatsValueName::kFreezeCount) > freezes;
  }, 15000));
  const auto after = VideoReport(callee, "recv");
  EXPECT_GE(ValueOf(after, StatsValueName::kTotalFreezesDuration), 1200);
  EXPECT_GE(ValueOf(after, StatsValueName::kInterframeDelayMax), 1200);
}

}  // namespace
}  // namespace webrtc
