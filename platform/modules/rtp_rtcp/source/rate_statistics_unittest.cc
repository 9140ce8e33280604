#include "modules/rtp_rtcp/source/rate_statistics.h"

#include <cstdint>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

constexpr int64_t kStartMs = 100000;

TEST(RateStatisticsTest, SteadyStreamGivesItsRate) {
  RateStatistics stats(1000, RateStatistics::kBpsScale);
  // 1000 bytes every 10 ms: 800 kbps once the window is full.
  for (int64_t t = 0; t < 2000; t += 10)
    stats.Update(1000, kStartMs + t);
  EXPECT_EQ(stats.Rate(kStartMs + 1990), 800000);
}

TEST(RateStatisticsTest, NoRateFromTooLittle) {
  RateStatistics stats(1000, RateStatistics::kBpsScale);
  EXPECT_FALSE(stats.Rate(kStartMs).has_value());
  stats.Update(1000, kStartMs);
  EXPECT_FALSE(stats.Rate(kStartMs).has_value());
  EXPECT_FALSE(stats.Rate(kStartMs + 10).has_value());
  stats.Update(1000, kStartMs + 10);
  // 2000 bytes over an 11 ms active window.
  EXPECT_EQ(stats.Rate(kStartMs + 10), 1454545);  // 16 000 000 / 11, rounded
}

TEST(RateStatisticsTest, OldSamplesLeaveTheWindow) {
  RateStatistics stats(500, RateStatistics::kBpsScale);
  for (int64_t t = 0; t < 1000; t += 5)
    stats.Update(100, kStartMs + t);
  // Time only moves forward: read the full window first.
  std::optional<int64_t> full = stats.Rate(kStartMs + 995);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(*full, 160000);
  // Half a window later half the samples are left.
  EXPECT_EQ(stats.Rate(kStartMs + 995 + 250), *full / 2);
  EXPECT_FALSE(stats.Rate(kStartMs + 995 + 500).has_value());
}

TEST(RateStatisticsTest, ShorterWindowFollowsChangesFaster) {
  RateStatistics stats(1000, 1.0f);
  for (int64_t t = 0; t < 1000; ++t)
    stats.Update(t < 900 ? 1 : 10, kStartMs + t);
  EXPECT_FALSE(stats.SetWindowSize(0, kStartMs + 999));
  EXPECT_FALSE(stats.SetWindowSize(1001, kStartMs + 999));
  ASSERT_TRUE(stats.SetWindowSize(100, kStartMs + 999));
  EXPECT_EQ(stats.Rate(kStartMs + 999), 10);
}

TEST(RateStatisticsTest, TimeGoingBackCountsAsTheLatest) {
  RateStatistics stats(1000, 1000.0f);
  stats.Update(5, kStartMs + 100);
  stats.Update(5, kStartMs + 50);  // kept, at 100
  stats.Update(5, kStartMs + 200);
  // 15 over the 101 ms since the first sample, per second.
  EXPECT_EQ(stats.Rate(kStartMs + 200), 149);
}

TEST(RateStatisticsTest, OverflowGivesNoRateUntilReset) {
  RateStatistics stats(1000, 1.0f);
  stats.Update(INT64_MAX, kStartMs);
  stats.Update(INT64_MAX, kStartMs + 1);
  EXPECT_FALSE(stats.Rate(kStartMs + 1).has_value());
  stats.Reset();
  stats.Update(1, kStartMs + 2);
  stats.Update(1, kStartMs + 3);
  EXPECT_TRUE(stats.Rate(kStartMs + 3).has_value());
}

}  // namespace
}  // namespace webrtc
