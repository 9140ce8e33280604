#include "modules/congestion_controller/trendline_estimator.h"

#include "gtest/gtest.h"

namespace webrtc {
namespace {

struct SlopeCase {
  std::deque<std::pair<double, double>> points;
  std::optional<double> slope;
};

TEST(TrendlineEstimatorTest, LinearFitSlopeTable) {
  const SlopeCase cases[] = {
      {{}, std::nullopt},
      {{{0, 1}}, std::nullopt},
      {{{1, 0}, {1, 5}}, std::nullopt},  // vertical: no slope
      {{{0, 0}, {1, 1}, {2, 2}}, 1.0},
      {{{0, 3}, {10, 3}, {20, 3}}, 0.0},
      {{{0, 10}, {5, 5}, {10, 0}}, -1.0},
      {{{0, 0}, {1, 2}, {2, 1}, {3, 3}}, 0.8},
  };
  for (const SlopeCase& c : cases) {
    std::optional<double> slope = TrendlineEstimator::LinearFitSlope(c.points);
    ASSERT_EQ(slope.has_value(), c.slope.has_value()) << c.points.size();
    if (slope) {
      EXPECT_NEAR(*slope, *c.slope, 1e-9);
    }
  }
}

struct TrendCase {
  const char* name;
  double extra_delay_per_group_ms;  // arrival spacing minus send spacing
  BandwidthUsage expected;
};

TEST(TrendlineEstimatorTest, DetectorVerdictTable) {
  const TrendCase cases[] = {
      {"steady", 0.0, BandwidthUsage::kBwNormal},
      {"queue building", 1.0, BandwidthUsage::kBwOverusing},
      {"queue draining", -1.0, BandwidthUsage::kBwUnderusing},
      {"jitter-sized growth", 0.01, BandwidthUsage::kBwNormal},
  };
  for (const TrendCase& c : cases) {
    TrendlineEstimator trendline;
    bool seen = false;
    int64_t arrival_ms = 0;
    for (int i = 0; i < 60; ++i) {
      const double send_delta = 10.0;
      const double recv_delta = send_delta + c.extra_delay_per_group_ms;
      arrival_ms += static_cast<int64_t>(recv_delta);
      trendline.Update(recv_delta, send_delta, arrival_ms);
      seen |= trendline.State() == c.expected;
    }
    EXPECT_TRUE(seen) << c.name;
    if (c.expected == BandwidthUsage::kBwNormal) {
      EXPECT_EQ(trendline.State(), BandwidthUsage::kBwNormal) << c.name;
    }
  }
}

TEST(TrendlineEstimatorTest, NoTrendBeforeTheWindowFills) {
  TrendlineEstimator trendline(20);
  for (int i = 0; i < 19; ++i)
    trendline.Update(15, 10, i * 15);
  EXPECT_FALSE(trendline.trend());
  trendline.Update(15, 10, 19 * 15);
  ASSERT_TRUE(trendline.trend());
  EXPECT_GT(*trendline.trend(), 0);
}

}  // namespace
}  // namespace webrtc
