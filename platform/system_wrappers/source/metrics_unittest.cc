/*
 * Checks that boolean samples are counted by name and by value, and that a reset brings totals
 * back to zero. Counts outlive a single test, so the test clears them before its first
 * expectation.
 */
#include "system_wrappers/include/metrics.h"

#include <gtest/gtest.h>

namespace webrtc {
namespace {

TEST(MetricsTest, BooleanSamplesAreCountedByValue) {
  metrics::Reset();
  EXPECT_EQ(0, metrics::NumSamples("Test.Bool"));
  RTC_HISTOGRAM_BOOLEAN("Test.Bool", true);
  RTC_HISTOGRAM_BOOLEAN("Test.Bool", true);
  RTC_HISTOGRAM_BOOLEAN("Test.Bool", false);
  RTC_HISTOGRAM_BOOLEAN("Test.Other", false);
  EXPECT_EQ(2, metrics::NumEvents("Test.Bool", true));
  EXPECT_EQ(1, metrics::NumEvents("Test.Bool", false));
  EXPECT_EQ(3, metrics::NumSamples("Test.Bool"));
  EXPECT_EQ(1, metrics::NumSamples("Test.Other"));
  metrics::Reset();
  EXPECT_EQ(0, metrics::NumSamples("Test.Bool"));
}

}  // namespace
}  // namespace webrtc
