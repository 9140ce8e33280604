#include "modules/remote_bitrate_estimator/aimd_rate_control.h"

#include <vector>

#include "gtest/gtest.h"
#include "rtc_base/logging.h"
#include "rtc_base/test/log_line_sink.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr BandwidthUsage kNormal = BandwidthUsage::kBwNormal;
constexpr BandwidthUsage kOver = BandwidthUsage::kBwOverusing;
constexpr BandwidthUsage kUnder = BandwidthUsage::kBwUnderusing;

struct Step {
  int64_t at_ms;
  BandwidthUsage usage;
  std::optional<int64_t> throughput_bps;
};

struct AimdCase {
  const char* name;
  std::optional<int64_t> start_bps;
  int64_t min_bps;
  std::vector<Step> steps;
  int64_t expected_bps;
};

TEST(AimdRateControlTest, UpdateTable) {
  const AimdCase cases[] = {
      {"overuse backs off to 85 % of throughput", 300000, 5000,
       {{0, kOver, 200000}}, 170000},
      {"a back-off never raises the rate", 300000, 5000, {{0, kOver, 500000}}, 300000},
      {"the floor holds", 300000, 50000, {{0, kOver, 10000}}, 50000},
      {"underuse holds", 300000, 5000, {{0, kUnder, 300000}, {1000, kUnder, 300000}}, 300000},
      // The first increase step has no elapsed time and adds the 1 kbps
      // minimum; the next second adds 8 %.
      {"one second of increase is 8 %", 300000, 5000,
       {{0, kNormal, 300000}, {1000, kNormal, 300000}}, 301000 + 24080},
      {"increase is capped by 1.5 x throughput + 10 kbps", 300000, 5000,
       {{0, kNormal, 100000}, {1000, kNormal, 100000}}, 300000},
      {"multiplicative step is capped at one second", 300000, 5000,
       {{0, kNormal, 300000}, {5000, kNormal, 300000}}, 301000 + 24080},
      {"no start and no throughput: nothing known", std::nullopt, 5000,
       {{0, kNormal, std::nullopt}}, kDefaultMaxBitrateBps},
      {"no start: overuse initialises from throughput", std::nullopt, 5000,
       {{0, kOver, 400000}}, 340000},
      {"no start: 5 s of throughput initialises", std::nullopt, 5000,
       {{0, kNormal, 250000}, {5001, kNormal, 250000}}, 251000},
      // After a back-off the capacity is known and growth is additive:
      // 170 kbps at 30 fps is one 708-byte packet a frame, added once per
      // response time (200 ms RTT + 100 ms).
      {"additive after a back-off", 300000, 5000,
       {{0, kOver, 200000}, {1000, kNormal, 200000}},
       170000 + static_cast<int64_t>(170000 / 30.0 * 1000 / 300)},
  };
  for (const AimdCase& c : cases) {
    AimdRateControl aimd;
    aimd.SetMinBitrate(c.min_bps);
    if (c.start_bps)
      aimd.SetStartBitrate(*c.start_bps);
    int64_t out = 0;
    for (const Step& s : c.steps)
      out = aimd.Update(RateControlInput{s.usage, s.throughput_bps}, s.at_ms);
    EXPECT_EQ(out, c.expected_bps) << c.name;
  }
}

TEST(AimdRateControlTest, ReduceFurtherOncePerRttOrWhenFarAbove) {
  AimdRateControl aimd;
  aimd.SetStartBitrate(1000000);
  aimd.SetRtt(100);
  aimd.Update(RateControlInput{kOver, 900000}, 0);
  EXPECT_FALSE(aimd.TimeToReduceFurther(50, 900000));
  EXPECT_TRUE(aimd.TimeToReduceFurther(100, 900000));
  // Estimate more than twice the throughput: reduce at once.
  EXPECT_TRUE(aimd.TimeToReduceFurther(50, 300000));
}

TEST(AimdRateControlTest, ExpectedPeriodIsBoundedAndDefaultsWithoutCapacity) {
  AimdRateControl aimd;
  aimd.SetStartBitrate(300000);
  EXPECT_EQ(aimd.GetExpectedBandwidthPeriodMs(), 3000);
  aimd.Update(RateControlInput{kOver, 280000}, 0);
  const int64_t period = aimd.GetExpectedBandwidthPeriodMs();
  EXPECT_GE(period, 2000);
  EXPECT_LE(period, 50000);
}

TEST(AimdRateControlTest, MinAndMaxClampTheEstimate) {
  AimdRateControl aimd;
  aimd.SetMinBitrate(100000);
  aimd.SetMaxBitrate(500000);
  aimd.SetEstimate(1000000, 0);
  EXPECT_EQ(aimd.LatestEstimate(), 500000);
  aimd.SetEstimate(1, 0);
  EXPECT_EQ(aimd.LatestEstimate(), 100000);
}

using LineSink = rtc::test::LogLineSink;

// The floor from the trial, when its whole value is a number; the info line
// names the floor either way.
TEST(AimdRateControlTest, MinBitrateTrial) {
  struct Case {
    const char* trials;
    int64_t min_bps;
  };
  const int64_t stock = AimdRateControl().min_bitrate_bps();
  const Case cases[] = {
      {"Mirel-MinBitRate/120000/", 120000},
      {"Mirel-MinBitRate/abc/", stock},
      {"Mirel-MinBitRate/12x/", stock},
      {"", stock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trials);
    field_trial::InitFieldTrialsFromString(c.trials);
    LineSink sink;
    AimdRateControl aimd;
    EXPECT_EQ(aimd.min_bitrate_bps(), c.min_bps);
    EXPECT_TRUE(sink.Has("AimdRateControl: min_bitrate_limit : " + std::to_string(c.min_bps)));
  }
  field_trial::InitFieldTrialsFromString(nullptr);
}

}  // namespace
}  // namespace webrtc
