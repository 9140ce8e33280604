#include "modules/video_coding/media_opt_util.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace media_optimization {
namespace {

// Protection factors by loss (1/256), round trip, packets per frame and
// method. The FEC share of NACK+FEC grows from 0 at 20 ms to all at 100 ms.
TEST(VCMLossProtectionLogicTest, ProtectionFactorTable) {
  struct Case {
    VCMProtectionMethodEnum method;
    uint8_t loss;
    int64_t rtt_ms;
    float packets;
    uint8_t want_delta;
    uint8_t want_key;
    int want_frames;
  };
  const Case cases[] = {
      {kFec, 0, 100, 10, 0, 0, 1},
      {kFec, 1, 100, 10, 0, 0, 1},      // below the smallest loss acted on
      {kFec, 26, 100, 10, 63, 95, 1},   // ~10 %: mean plus margin of 10
      {kFec, 26, 100, 1, 103, 155, 1},  // one packet per frame: capped
      {kFec, 128, 100, 10, 189, 255, 1},
      {kFec, 255, 100, 10, 255, 255, 1},
      {kNackFec, 26, 10, 10, 0, 0, 1},  // short round trip: NACK only
      {kNackFec, 26, 20, 10, 0, 0, 1},
      {kNackFec, 26, 60, 10, 32, 48, 1},  // half of the FEC factors
      {kNackFec, 26, 100, 10, 63, 95, 1},
      {kNackFec, 26, 200, 10, 63, 95, 3},   // 100 ms of frames at 30 fps
      {kNackFec, 26, 1000, 10, 63, 95, 6},  // at most 6 frames
      {kNack, 128, 200, 10, 0, 0, 1},
  };
  for (const Case& c : cases) {
    VCMLossProtectionLogic logic(0);
    logic.SetMethod(c.method);
    logic.UpdateRtt(c.rtt_ms);
    logic.UpdateFrameRate(30);
    logic.UpdatePacketsPerFrame(c.packets, 0);
    logic.UpdatePacketsPerFrameKey(c.packets, 0);
    logic.UpdateFilteredLossPr(c.loss);
    ASSERT_TRUE(logic.UpdateMethod());
    VCMProtectionMethod* method = logic.SelectedMethod();
    EXPECT_EQ(method->RequiredProtectionFactorD(), c.want_delta)
        << "loss " << int{c.loss} << " rtt " << c.rtt_ms << " packets " << c.packets;
    EXPECT_EQ(method->RequiredProtectionFactorK(), c.want_key)
        << "loss " << int{c.loss} << " rtt " << c.rtt_ms << " packets " << c.packets;
    EXPECT_EQ(method->MaxFramesFec(), c.want_frames) << "rtt " << c.rtt_ms;
  }
}

TEST(VCMLossProtectionLogicTest, NoMethodNoUpdate) {
  VCMLossProtectionLogic logic(0);
  EXPECT_EQ(logic.SelectedType(), kNone);
  EXPECT_FALSE(logic.UpdateMethod());
  logic.SetMethod(kFec);
  EXPECT_EQ(logic.SelectedType(), kFec);
  logic.SetMethod(kNone);
  EXPECT_EQ(logic.SelectedMethod(), nullptr);
}

TEST(VCMLossProtectionLogicTest, LossFilters) {
  VCMLossProtectionLogic logic(0);
  EXPECT_EQ(logic.FilteredLoss(0, kMaxFilter, 50), 50);
  EXPECT_EQ(logic.FilteredLoss(1500, kMaxFilter, 10), 50);
  EXPECT_EQ(logic.FilteredLoss(1600, kNoFilter, 7), 7);
  // The first bucket is 10 s old now; the 10 of 1.5 s is the largest left.
  EXPECT_EQ(logic.FilteredLoss(10500, kMaxFilter, 5), 10);

  VCMLossProtectionLogic avg(0);
  EXPECT_EQ(avg.FilteredLoss(0, kAvgFilter, 100), 100);
  EXPECT_EQ(avg.FilteredLoss(1000, kAvgFilter, 0), 90);
  EXPECT_EQ(avg.FilteredLoss(2000, kAvgFilter, 0), 81);
}

TEST(VCMLossProtectionLogicTest, RttRisesAtOnceAndFallsSlowly) {
  VCMLossProtectionLogic logic(0);
  const struct {
    int64_t report;
    int64_t want;
  } steps[] = {{100, 100}, {20, 92}, {20, 85}, {300, 300}, {300, 300}, {0, 270}};
  for (const auto& step : steps) {
    logic.UpdateRtt(step.report);
    EXPECT_EQ(logic.FilteredRtt(), step.want) << step.report;
  }
}

TEST(VCMLossProtectionLogicTest, PacketsPerFrameAreAveraged) {
  VCMLossProtectionLogic logic(0);
  logic.SetMethod(kFec);
  logic.UpdatePacketsPerFrame(1, 0);
  for (int i = 0; i < 100; ++i)
    logic.UpdatePacketsPerFrame(10, i);
  logic.UpdatePacketsPerFrameKey(10, 0);
  logic.UpdateFilteredLossPr(26);
  logic.UpdateMethod();
  EXPECT_EQ(logic.SelectedMethod()->RequiredProtectionFactorD(), 63);
}

}  // namespace
}  // namespace media_optimization
}  // namespace webrtc
