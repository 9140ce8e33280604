#include "video/rendered_frame_tracker.h"

#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

struct Case {
  const char* name;
  // Gaps between rendered frames, ms.
  std::vector<int64_t> gaps;
  uint32_t freezes;
  uint64_t freeze_ms;
};

std::vector<int64_t> Steady(int n, int64_t gap, std::vector<int64_t> tail = {}) {
  std::vector<int64_t> out(static_cast<size_t>(n), gap);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(RenderedFrameTrackerTest, CountsGapsFarBeyondTheUsualInterval) {
  const Case cases[] = {
      {"Steady30fps", Steady(60, 33), 0, 0},
      // 33 ms average: the bar is max(99, 183) = 183.
      {"JustBelowBar", Steady(20, 33, {183}), 0, 0},
      {"JustAboveBar", Steady(20, 33, {184}), 1, 184},
      // 5 fps: 200 ms average, bar max(600, 350) = 600.
      {"SlowStreamLongGapIsUsual", Steady(20, 200, {550}), 0, 0},
      {"SlowStreamFreeze", Steady(20, 200, {700}), 1, 700},
      {"TwoFreezesDoNotRaiseTheBar", Steady(20, 33, {500, 33, 33, 500, 33}), 2, 1000},
      // Too few intervals for an average yet.
      {"EarlyGapIsNotJudged", {33, 33, 500}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderedFrameTracker tracker;
    int64_t now = 1000;
    tracker.OnFrameRendered(now);
    for (int64_t gap : c.gaps) {
      now += gap;
      tracker.OnFrameRendered(now);
    }
    EXPECT_EQ(c.freezes, tracker.freeze_count());
    EXPECT_EQ(c.freeze_ms, tracker.total_freezes_duration_ms());
  }
}

TEST(RenderedFrameTrackerTest, InterframeDelayMaxCoversRecentGapsAndTheCurrentOne) {
  RenderedFrameTracker tracker;
  EXPECT_EQ(0, tracker.InterframeDelayMaxMs(5000));
  int64_t now = 0;
  tracker.OnFrameRendered(now);
  for (int i = 0; i < 10; ++i) tracker.OnFrameRendered(now += 33);
  tracker.OnFrameRendered(now += 400);
  for (int i = 0; i < 10; ++i) tracker.OnFrameRendered(now += 33);
  EXPECT_EQ(400, tracker.InterframeDelayMaxMs(now));
  // The 400 ms gap leaves the window; the stream keeps its pace.
  for (int i = 0; i < 70; ++i) tracker.OnFrameRendered(now += 33);
  EXPECT_EQ(33, tracker.InterframeDelayMaxMs(now));
  // Frames stop: the wait so far is the longest gap.
  EXPECT_EQ(900, tracker.InterframeDelayMaxMs(now + 900));
  EXPECT_EQ(33, tracker.AverageIntervalMs());
}

TEST(RenderedFrameTrackerTest, ClockSteppingBackIsNoGap) {
  RenderedFrameTracker tracker;
  int64_t now = 10000;
  tracker.OnFrameRendered(now);
  for (int i = 0; i < 10; ++i) tracker.OnFrameRendered(now += 33);
  tracker.OnFrameRendered(now - 5000);
  EXPECT_EQ(0u, tracker.freeze_count());
}

}  // namespace
}  // namespace webrtc
