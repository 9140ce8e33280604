#include "modules/congestion_controller/send_side_congestion_controller.h"

#include "gtest/gtest.h"
#include "modules/congestion_controller/test/send_side_bwe_simulation.h"

namespace webrtc {
namespace {

using test::SendSideBweSimulation;

SendSideBweSimulation::Config MakeConfig(int64_t capacity_bps, int64_t start_bps) {
  SendSideBweSimulation::Config config;
  config.link.capacity_bps = capacity_bps;
  config.link.propagation_delay_ms = 25;
  config.link.queue_limit_bytes = 60000;
  config.controller.start_bitrate_bps = start_bps;
  config.controller.min_bitrate_bps = 30000;
  config.controller.max_bitrate_bps = 5000000;
  return config;
}

TEST(SendSideCongestionControllerTest, StartsAtTheStartRateWithoutProbing) {
  CongestionControllerConfig config;
  config.start_bitrate_bps = 450000;
  SendSideCongestionController controller(config);
  std::optional<TargetTransferRate> first = controller.OnProcessInterval(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->target_rate_bps, 450000);
  // Nothing new happened: nothing new to report.
  EXPECT_FALSE(controller.OnProcessInterval(25));
}

TEST(SendSideCongestionControllerTest, FeedbackForUnknownPacketsChangesNothing) {
  SendSideCongestionController controller(CongestionControllerConfig{});
  rtcp::TransportFeedback fb;
  fb.SetBase(100, 0);
  ASSERT_TRUE(fb.AddReceivedPacket(100, 1000));
  controller.OnTransportFeedback(fb, 10);
  EXPECT_EQ(controller.CurrentTarget(10).target_rate_bps, 300000);
  EXPECT_FALSE(controller.acknowledged_bitrate_bps());
}

struct ConvergenceCase {
  int64_t capacity_bps;
  int64_t start_bps;
};

class ConvergenceTest : public ::testing::TestWithParam<ConvergenceCase> {};

TEST_P(ConvergenceTest, EstimateSettlesBelowTheRateLimit) {
  const ConvergenceCase c = GetParam();
  SendSideBweSimulation sim(MakeConfig(c.capacity_bps, c.start_bps));
  sim.RunFor(45000);
  sim.TakeMeanTargetBps();
  sim.TakeMaxQueueDelayMs();
  sim.RunFor(15000);
  const int64_t mean = sim.TakeMeanTargetBps();
  EXPECT_GT(mean, c.capacity_bps * 8 / 10) << "capacity " << c.capacity_bps;
  EXPECT_LT(mean, c.capacity_bps * 105 / 100) << "capacity " << c.capacity_bps;
  // The delay detector keeps the queue short instead of filling it (the
  // queue holds about a second at these rates).
  EXPECT_LT(sim.TakeMaxQueueDelayMs(), 200);
  // Starting below the limit, the queue never overflows.
  if (c.start_bps < c.capacity_bps) {
    EXPECT_EQ(sim.link().lost(), 0);
  }
  EXPECT_EQ(sim.feedback_parse_failures(), 0);
  const TargetTransferRate target = sim.controller().CurrentTarget(sim.now_ms());
  EXPECT_LE(target.stable_target_rate_bps, target.target_rate_bps);
  EXPECT_GT(target.stable_target_rate_bps, 0);
}

INSTANTIATE_TEST_SUITE_P(RateLimits, ConvergenceTest,
                         ::testing::Values(ConvergenceCase{500000, 300000},
                                           ConvergenceCase{1000000, 300000},
                                           ConvergenceCase{2000000, 300000},
                                           ConvergenceCase{800000, 2000000}));

TEST(SendSideCongestionControllerTest, BacksOffWhenTheLinkNarrows) {
  SendSideBweSimulation sim(MakeConfig(2000000, 300000));
  sim.RunFor(45000);
  const int64_t before = sim.target_bps();
  EXPECT_GT(before, 1200000);
  sim.link().SetCapacity(500000);
  sim.RunFor(10000);
  sim.TakeMeanTargetBps();
  sim.RunFor(10000);
  EXPECT_LT(sim.TakeMeanTargetBps(), 600000);
  EXPECT_GT(sim.target_bps(), 250000);
  // The path pushed back: the stable rate is what it carried then.
  const TargetTransferRate target = sim.controller().CurrentTarget(sim.now_ms());
  EXPECT_LE(target.stable_target_rate_bps, target.target_rate_bps);
  EXPECT_LT(target.stable_target_rate_bps, 600000);
}

// A sender with less to send than its target (small pictures, a still
// scene) says nothing about the path: its stable rate stays the target, or
// the layers it would need to open stay shut for want of a stable rate its
// own low use caused.
struct AppLimitedCase {
  int64_t capacity_bps;
  int64_t start_bps;
  int64_t max_send_bps;
};

class AppLimitedTest : public ::testing::TestWithParam<AppLimitedCase> {};

TEST_P(AppLimitedTest, StableRateIsNotTheSendersOwnUse) {
  const AppLimitedCase c = GetParam();
  SendSideBweSimulation::Config config = MakeConfig(c.capacity_bps, c.start_bps);
  config.max_send_bps = c.max_send_bps;
  SendSideBweSimulation sim(config);
  for (int second = 0; second < 10; ++second) {
    sim.RunFor(1000);
    const TargetTransferRate target = sim.controller().CurrentTarget(sim.now_ms());
    EXPECT_GE(target.target_rate_bps, c.start_bps) << "second " << second;
    EXPECT_EQ(target.stable_target_rate_bps, target.target_rate_bps) << "second " << second;
  }
  ASSERT_TRUE(sim.controller().acknowledged_bitrate_bps());
  // The sender did stay below its target (packet granularity aside).
  EXPECT_LT(*sim.controller().acknowledged_bitrate_bps(), c.max_send_bps * 3 / 2);
}

INSTANTIATE_TEST_SUITE_P(Senders, AppLimitedTest,
                         ::testing::Values(AppLimitedCase{10000000, 300000, 100000},
                                           AppLimitedCase{10000000, 300000, 40000},
                                           AppLimitedCase{2000000, 1000000, 300000}));

TEST(SendSideCongestionControllerTest, BacksOffOnHeavyLoss) {
  SendSideBweSimulation::Config config = MakeConfig(10000000, 1000000);
  config.link.random_loss = 0.2;
  SendSideBweSimulation sim(config);
  sim.RunFor(20000);
  EXPECT_LT(sim.target_bps(), 400000);
  EXPECT_GE(sim.target_bps(), 30000);
  EXPECT_GT(sim.controller().CurrentTarget(sim.now_ms()).loss_rate_ratio, 0.05);
}

TEST(SendSideCongestionControllerTest, ModerateLossStopsTheClimb) {
  // On a wide link without loss the target climbs far in 20 s; 5 % loss
  // (between the 2 % and 10 % marks) holds it near the start instead,
  // with an occasional step up when an interval happens to lose little.
  SendSideBweSimulation::Config config = MakeConfig(10000000, 1000000);
  SendSideBweSimulation clean(config);
  clean.RunFor(20000);
  config.link.random_loss = 0.05;
  SendSideBweSimulation lossy(config);
  lossy.RunFor(20000);
  EXPECT_GT(clean.target_bps(), 3000000);
  EXPECT_GE(lossy.target_bps(), 800000);
  EXPECT_LE(lossy.target_bps(), 1500000);
}

TEST(SendSideCongestionControllerTest, GrowsWithoutLossOnAWideLink) {
  SendSideBweSimulation sim(MakeConfig(10000000, 300000));
  sim.RunFor(20000);
  EXPECT_GT(sim.target_bps(), 900000);
}

TEST(SendSideCongestionControllerTest, RembCapsTheTarget) {
  SendSideBweSimulation sim(MakeConfig(10000000, 1000000));
  sim.RunFor(2000);
  sim.controller().OnRemb(400000, sim.now_ms());
  sim.RunFor(1000);
  EXPECT_LE(sim.target_bps(), 400000);
}

}  // namespace
}  // namespace webrtc
