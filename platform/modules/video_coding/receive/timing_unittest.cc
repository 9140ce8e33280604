#include "modules/video_coding/receive/timing.h"

#include <gtest/gtest.h>

namespace webrtc {
namespace {

constexpr uint32_t kTicksPerFrame = 3000;  // 30 fps at 90 kHz

TEST(TimingTest, RenderTimeFollowsTimestampsPlusDelay) {
  VCMTiming timing;
  timing.SetJitterDelay(20);
  timing.StopDecodeTimer(5);
  timing.UpdateCurrentDelay();
  EXPECT_EQ(timing.current_delay_ms(), 20 + 5 + VCMTiming::kDefaultRenderDelayMs);
  for (int i = 0; i < 10; ++i)
    timing.IncomingTimestamp(90000 + i * kTicksPerFrame, static_cast<int64_t>(1000 + i * 33.333));
  // Frame 10 is due 333 ms after frame 0 arrived, plus the delay.
  EXPECT_NEAR(timing.RenderTimeMs(90000 + 10 * kTicksPerFrame, 1300), 1000 + 333 + 35, 2);
  EXPECT_NEAR(timing.MaxWaitingTime(1368, 1300), 1368 - 1300 - 5 - 10, 0);
}

TEST(TimingTest, TimestampWrapKeepsMapping) {
  VCMTiming timing;
  timing.SetPlayoutDelay(0, 1000);
  const uint32_t start = 0xFFFFFFFFu - 2 * kTicksPerFrame;
  for (uint32_t i = 0; i < 5; ++i)
    timing.IncomingTimestamp(start + i * kTicksPerFrame, 1000 + i * 33);
  const int64_t before = timing.RenderTimeMs(start + 4 * kTicksPerFrame, 0);
  const int64_t after = timing.RenderTimeMs(start + 5 * kTicksPerFrame, 0);
  EXPECT_NEAR(after - before, 33, 1);
}

TEST(TimingTest, PlayoutDelayLimits) {
  struct Row {
    int min_ms, max_ms, jitter_ms;
    int expect_min, expect_max, expect_delay;
  };
  const Row rows[] = {
      {0, 10000, 50, 0, 10000, 60},   // jitter + render delay
      {200, 400, 50, 200, 400, 200},  // raised to the minimum
      {0, 30, 50, 0, 30, 30},         // capped at the maximum
      {500, 100, 0, 500, 500, 500},   // inverted: max follows min
      {-5, 20000, 0, 0, 10000, 10},   // out of range
  };
  for (const Row& row : rows) {
    VCMTiming timing;
    timing.SetPlayoutDelay(row.min_ms, row.max_ms);
    timing.SetJitterDelay(row.jitter_ms);
    timing.UpdateCurrentDelay();
    EXPECT_EQ(timing.min_playout_delay(), row.expect_min);
    EXPECT_EQ(timing.max_playout_delay(), row.expect_max);
    EXPECT_EQ(timing.current_delay_ms(), row.expect_delay) << row.min_ms << "," << row.max_ms;
  }
}

TEST(TimingTest, ZeroPlayoutDelayRendersAtOnce) {
  VCMTiming timing;
  timing.SetPlayoutDelay(0, 0);
  timing.SetJitterDelay(80);
  timing.UpdateCurrentDelay();
  timing.IncomingTimestamp(1000, 500);
  EXPECT_EQ(timing.RenderTimeMs(1000 + kTicksPerFrame, 777), 777);
  EXPECT_EQ(timing.MaxWaitingTime(777, 777), 0);
}

TEST(TimingTest, DecodeTimeIsHighPercentile) {
  VCMTiming timing;
  for (int i = 0; i < 100; ++i) timing.StopDecodeTimer(i < 90 ? 5 : 40);
  EXPECT_EQ(timing.decode_time_ms(), 40);
  timing.StopDecodeTimer(-1);  // ignored
  EXPECT_EQ(timing.decode_time_ms(), 40);
}

TEST(TimingTest, ClockJumpRestartsMapping) {
  VCMTiming timing;
  timing.SetPlayoutDelay(0, 1000);
  timing.IncomingTimestamp(0, 1000);
  timing.IncomingTimestamp(kTicksPerFrame, 1033);
  timing.IncomingTimestamp(2 * kTicksPerFrame, 9000);  // the stream paused for 8 s
  EXPECT_NEAR(timing.RenderTimeMs(3 * kTicksPerFrame, 0), 9033 + timing.current_delay_ms(), 1);
}

}  // namespace
}  // namespace webrtc
