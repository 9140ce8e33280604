#include "modules/congestion_controller/loss_based_bandwidth_estimation.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

struct LossCase {
  const char* name;
  int fraction_lost_q8;
  int64_t packets;
  int64_t expected_after_one_report;
};

TEST(LossBasedBandwidthEstimationTest, OneReportTable) {
  // Start 1 Mbps; one report at t = 1000 ms after a start at t = 0.
  const LossCase cases[] = {
      {"no loss grows 8 % of the last second's minimum", 0, 100, 1081000},
      {"1.5 % loss still grows", 4, 100, 1081000},
      {"5 % loss holds", 13, 100, 1000000},
      {"10 % loss holds", 25, 100, 1000000},
      {"20 % loss drops by half of it", 51, 100, 1000000 * (512 - 51) / 512},
      {"50 % loss", 128, 100, 750000},
      {"too few packets: no decision yet", 128, 5, 1000000},
      {"out-of-range fraction is clamped", 1000, 100, 1000000 * (512 - 255) / 512},
  };
  for (const LossCase& c : cases) {
    LossBasedBandwidthEstimation bwe;
    bwe.SetBitrates(1000000, 10000, 5000000);
    bwe.UpdateEstimate(0);
    bwe.UpdatePacketsLost(c.fraction_lost_q8, c.packets, 1000);
    EXPECT_EQ(bwe.target_rate_bps(), c.expected_after_one_report) << c.name;
  }
}

TEST(LossBasedBandwidthEstimationTest, PoolsSmallReports) {
  LossBasedBandwidthEstimation bwe;
  bwe.SetBitrates(1000000, 10000, 5000000);
  bwe.UpdateEstimate(0);
  bwe.UpdatePacketsLost(128, 10, 500);
  EXPECT_EQ(bwe.target_rate_bps(), 1000000);
  bwe.UpdatePacketsLost(0, 10, 1000);  // 20 packets, 25 % lost over both
  EXPECT_EQ(bwe.target_rate_bps(), 1000000 * (512 - 64) / 512);
}

TEST(LossBasedBandwidthEstimationTest, DecreasesAtMostOncePerInterval) {
  LossBasedBandwidthEstimation bwe;
  bwe.SetBitrates(1000000, 10000, 5000000);
  bwe.UpdateRtt(100);
  bwe.UpdatePacketsLost(128, 100, 1000);
  const int64_t once = bwe.target_rate_bps();
  bwe.UpdatePacketsLost(128, 100, 1200);  // within 300 ms + RTT
  EXPECT_EQ(bwe.target_rate_bps(), once);
  bwe.UpdatePacketsLost(128, 100, 1400);
  const int64_t twice = bwe.target_rate_bps();
  EXPECT_LT(twice, once);
  // Ticks without a new report do not decrease again.
  bwe.UpdateEstimate(2000);
  bwe.UpdateEstimate(3000);
  EXPECT_EQ(bwe.target_rate_bps(), twice);
}

TEST(LossBasedBandwidthEstimationTest, CappedByDelayBasedAndReceiverAndLimits) {
  LossBasedBandwidthEstimation bwe;
  bwe.SetBitrates(1000000, 50000, 2000000);
  bwe.UpdateDelayBasedEstimate(700000, 0);
  EXPECT_EQ(bwe.target_rate_bps(), 700000);
  bwe.UpdateReceiverEstimate(400000, 0);
  EXPECT_EQ(bwe.target_rate_bps(), 400000);
  bwe.UpdateReceiverEstimate(10000, 0);
  EXPECT_EQ(bwe.target_rate_bps(), 50000);  // never under the minimum
}

}  // namespace
}  // namespace webrtc
