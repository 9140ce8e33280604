#include "rtc_base/fake_clock.h"

#include <gtest/gtest.h>

#include "rtc_base/time_utils.h"

namespace rtc {
namespace {

TEST(FakeClockTest, ReplacesBothClocksForItsLifetime) {
  const int64_t real_before = TimeMillis();
  {
    ScopedFakeClock clock;
    EXPECT_EQ(TimeMillis(), FakeClock::kStartMs);
    EXPECT_EQ(TimeUTCMillis(), FakeClock::kStartUtcMs);
    clock.AdvanceTime(1500);
    EXPECT_EQ(TimeMillis(), FakeClock::kStartMs + 1500);
    EXPECT_EQ(TimeUTCMillis(), FakeClock::kStartUtcMs + 1500);
  }
  EXPECT_GE(TimeMillis(), real_before);
}

TEST(FakeClockTest, NeverMovesBackwards) {
  ScopedFakeClock clock;
  clock.AdvanceTime(10);
  clock.SetTime(0);
  EXPECT_EQ(TimeMillis(), FakeClock::kStartMs + 10);
}

}  // namespace
}  // namespace rtc
