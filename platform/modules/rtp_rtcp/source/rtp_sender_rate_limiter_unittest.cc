#include "modules/rtp_rtcp/source/rtp_sender_rate_limiter.h"

#include "gtest/gtest.h"
#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

TEST(RateLimiterTest, AdmitsUpToTheRateOfTheWindow) {
  rtc::ScopedFakeClock clock;
  RateLimiter limiter(1000, 80000);  // 10000 bytes per second
  EXPECT_TRUE(limiter.TryUseRate(6000));
  clock.AdvanceTime(500);
  EXPECT_TRUE(limiter.TryUseRate(4000));
  EXPECT_FALSE(limiter.TryUseRate(1));
  clock.AdvanceTime(499);
  EXPECT_FALSE(limiter.TryUseRate(1));
  clock.AdvanceTime(1);  // the first 6000 bytes leave the window
  EXPECT_TRUE(limiter.TryUseRate(6000));
  EXPECT_FALSE(limiter.TryUseRate(1));
}

TEST(RateLimiterTest, RateAndWindowCanChange) {
  rtc::ScopedFakeClock clock;
  RateLimiter limiter(1000, 8000);
  EXPECT_FALSE(limiter.TryUseRate(1001));
  limiter.SetMaxRate(16000);
  EXPECT_TRUE(limiter.TryUseRate(1001));
  EXPECT_FALSE(limiter.SetWindowSize(0));
  EXPECT_FALSE(limiter.SetWindowSize(1001));
  EXPECT_TRUE(limiter.SetWindowSize(500));  // 1000 bytes per 500 ms
  EXPECT_FALSE(limiter.TryUseRate(1));
  clock.AdvanceTime(500);
  EXPECT_TRUE(limiter.TryUseRate(1000));
  EXPECT_FALSE(limiter.TryUseRate(1));
}

}  // namespace
}  // namespace webrtc
