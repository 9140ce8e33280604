#include "bench/mouth_to_ear/mark_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bench {
namespace {

struct DelayCase {
  const char* name;
  std::vector<double> sent;
  std::vector<double> heard;
  std::vector<double> delays;
};

class MarkLogTest : public ::testing::TestWithParam<DelayCase> {};

TEST_P(MarkLogTest, MatchesEachOnsetToItsMark) {
  MarkLog log;
  for (double s : GetParam().sent) log.AddSent(s);
  for (double h : GetParam().heard) log.AddHeard(h);
  EXPECT_EQ(GetParam().delays, log.Delays(/*max_ms=*/700));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkLogTest,
    ::testing::Values(
        DelayCase{"OneEach", {1000, 2000}, {1080, 2090}, {80, 90}},
        // A mark lost on the way gives nothing, and the next one is still
        // matched to its own mark, not to the lost one.
        DelayCase{"LostMark", {1000, 2000, 3000}, {1080, 3070}, {80, 70}},
        // Noise before any mark, or long after the last, is no mark.
        DelayCase{"StrayOnsets", {1000}, {500, 1100, 1900}, {100}},
        // A second onset within one mark (the tail of the burst) counts once.
        DelayCase{"DoubleOnset", {1000}, {1050, 1300}, {50}},
        DelayCase{"Nothing", {}, {}, {}}),
    [](const ::testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });

TEST(MarkLogTest2, MedianOfOddAndEvenCounts) {
  EXPECT_DOUBLE_EQ(2, Median({3, 1, 2}));
  EXPECT_DOUBLE_EQ(2.5, Median({4, 1, 3, 2}));
  EXPECT_TRUE(std::isnan(Median({})));
}

}  // namespace
}  // namespace bench
