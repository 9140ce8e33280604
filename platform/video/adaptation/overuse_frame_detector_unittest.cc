/*
 * Drives the detector with scripted capture times, encode durations and check times, so no real
 * clock or timer is involved. Starting it with a null queue registers the observer without
 * scheduling checks; the helper then feeds frames and runs each check by hand. The cases cover the
 * usage figure, the thresholds and delays, the growing ramp-up delay and capture times that run
 * backwards.
 */
#include "video/adaptation/overuse_frame_detector.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

struct CountingObserver : OveruseFrameDetectorObserverInterface {
  void AdaptDown() override { ++downs; }
  void AdaptUp() override { ++ups; }
  int downs = 0;
  int ups = 0;
};

constexpr int64_t kFrameIntervalUs = 33333;  // 30 fps

// Feeds `frames` frames that each take `encode_ms` to encode, then runs one
// check at `*now_ms` and moves time on by a check period.
void Load(OveruseFrameDetector* d, int64_t* capture_us, int64_t* now_ms, int frames,
          int encode_ms) {
  for (int i = 0; i < frames; ++i) {
    *capture_us += kFrameIntervalUs;
    d->FrameCaptured(*capture_us);
    d->FrameSent(*capture_us, encode_ms * 1000);
  }
  d->CheckForOveruse(*now_ms);
  *now_ms += d->options().check_period_ms;
}

TEST(OveruseFrameDetectorTest, UsageFromEncodeTimePerInterval) {
  OveruseFrameDetector d;
  CountingObserver observer;
  d.StartCheckForOveruse(nullptr, &observer);
  int64_t capture_us = 0;
  EXPECT_FALSE(d.EncodeUsagePercent());
  // 31 frames make 30 samples, as the first has no interval.
  for (int i = 0; i < 31; ++i) {
    capture_us += kFrameIntervalUs;
    d.FrameCaptured(capture_us);
    d.FrameSent(capture_us, 10000);
  }
  ASSERT_TRUE(d.EncodeUsagePercent());
  EXPECT_EQ(30, *d.EncodeUsagePercent());
}

TEST(OveruseFrameDetectorTest, ScriptedLoadTable) {
  struct Phase {
    int encode_ms;
    int checks;
    // Totals since the start of the case, not per phase.
    int downs_after;
    int ups_after;
  };
  struct Case {
    const char* what;
    std::vector<Phase> phases;
  };
  // At 33333 us per frame, 30 ms of encoding is 90% usage (high), 20 ms is 60% (between the
  // thresholds) and 5 ms is 15% (low). In the delay case overuse falls at 3000 ms, so the light
  // checks at 5000 to 11000 ms are too early and the one at 13000 ms, exactly 10000 later, steps
  // up.
  const Case cases[] = {
      {"light load never adapts", {{5, 10, 0, 0}}},
      {"one heavy check is not enough", {{30, 1, 0, 0}, {5, 1, 0, 0}}},
      {"two heavy checks overuse", {{30, 2, 1, 0}}},
      {"sustained overuse keeps stepping down", {{30, 6, 3, 0}}},
      // After an overuse the CPU must be quiet for the ramp-up delay.
      {"underuse only after the delay", {{30, 2, 1, 0}, {5, 4, 1, 0}, {5, 1, 1, 1}}},
      {"between the thresholds holds", {{30, 2, 1, 0}, {20, 20, 1, 0}}},
  };
  for (const Case& c : cases) {
    OveruseFrameDetector d;
    CountingObserver observer;
    d.StartCheckForOveruse(nullptr, &observer);
    int64_t capture_us = 0;
    int64_t now_ms = 1000;
    d.FrameCaptured(capture_us);  // so the first window is full
    int phase_index = 0;
    for (const Phase& p : c.phases) {
      for (int i = 0; i < p.checks; ++i)
        Load(&d, &capture_us, &now_ms, OveruseFrameDetector::kWindowFrames, p.encode_ms);
      EXPECT_EQ(p.downs_after, observer.downs) << c.what << " phase " << phase_index;
      EXPECT_EQ(p.ups_after, observer.ups) << c.what << " phase " << phase_index;
      ++phase_index;
    }
  }
}

TEST(OveruseFrameDetectorTest, QuickRelapseDoublesRampUpDelay) {
  OveruseFrameDetector d;
  CountingObserver observer;
  d.StartCheckForOveruse(nullptr, &observer);
  int64_t capture_us = 0;
  int64_t now_ms = 1000;
  d.FrameCaptured(capture_us);
  const int64_t initial = d.current_rampup_delay_ms();
  for (int i = 0; i < 2; ++i) Load(&d, &capture_us, &now_ms, 30, 30);
  // Stops at the first step up, so that the relapse follows at once.
  for (int i = 0; i < 6 && observer.ups == 0; ++i) Load(&d, &capture_us, &now_ms, 30, 5);
  ASSERT_EQ(1, observer.ups);
  // The step up came at 13000 ms and overuse returns at 17000 ms, well within twice the 10000 ms
  // delay.
  for (int i = 0; i < 2; ++i) Load(&d, &capture_us, &now_ms, 30, 30);
  EXPECT_EQ(2, observer.downs);
  EXPECT_EQ(initial * 2, d.current_rampup_delay_ms());
}

TEST(OveruseFrameDetectorTest, ClockGoingBackwardsIsNoSample) {
  OveruseFrameDetector d;
  CountingObserver observer;
  d.StartCheckForOveruse(nullptr, &observer);
  for (int i = 0; i < 40; ++i) {
    // Each capture time is 1000 us before the last, so no interval is positive and even 50 ms
    // encodes leave no sample.
    d.FrameCaptured(1000000 - i * 1000);
    d.FrameSent(0, 50000);
  }
  EXPECT_FALSE(d.EncodeUsagePercent());
  d.CheckForOveruse(5000);
  EXPECT_EQ(0, observer.downs);
}

}  // namespace
}  // namespace webrtc
