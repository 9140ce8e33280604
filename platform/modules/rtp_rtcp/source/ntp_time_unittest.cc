#include "modules/rtp_rtcp/source/ntp_time.h"

#include "gtest/gtest.h"
#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

TEST(NtpTimeTest, UnixEpochIsNtpSeconds2208988800) {
  NtpTime epoch = NtpTime::FromUnixMs(0);
  EXPECT_EQ(epoch.seconds(), 2208988800u);
  EXPECT_EQ(epoch.fractions(), 0u);
  EXPECT_EQ(epoch.ToUnixMs(), 0);
}

TEST(NtpTimeTest, HalfASecondIsHalfTheFraction) {
  NtpTime t = NtpTime::FromUnixMs(1500);
  EXPECT_EQ(t.seconds(), 2208988801u);
  EXPECT_EQ(t.fractions(), 0x80000000u);
  EXPECT_EQ(t.Compact(), (2208988801u << 16 | 0x8000u));
  EXPECT_EQ(t.ToUnixMs(), 1500);
}

TEST(NtpTimeTest, NowFollowsTheFakeClock) {
  rtc::ScopedFakeClock clock;
  NtpTime before = NtpTime::Now();
  clock.AdvanceTime(250);
  NtpTime after = NtpTime::Now();
  EXPECT_EQ(after.ToUnixMs() - before.ToUnixMs(), 250);
  EXPECT_EQ(CompactNtpIntervalToMs(static_cast<int32_t>(after.Compact() - before.Compact())), 250);
}

TEST(NtpTimeTest, CompactIntervalsRoundBothWays) {
  EXPECT_EQ(CompactNtpIntervalToMs(0x10000), 1000);
  EXPECT_EQ(CompactNtpIntervalToMs(0x8000), 500);
  EXPECT_EQ(CompactNtpIntervalToMs(-0x8000), -500);
  EXPECT_EQ(CompactNtpIntervalToMs(66), 1);  // 1.007 ms
  EXPECT_EQ(CompactNtpIntervalToMs(INT32_MIN), -32768000);
}

}  // namespace
}  // namespace webrtc
