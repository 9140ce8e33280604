#include "modules/rtp_rtcp/source/report_block_rtt.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/ntp_time.h"
#include "modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"
#include "modules/rtp_rtcp/source/rtcp_packet/sender_report.h"
#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

// One side sends an SR, the other answers with an RR after holding it for
// `hold_ms`; the link delays each way by `one_way_ms`.
struct Case {
  int64_t one_way_ms;
  int64_t hold_ms;
};

class ReportBlockRttTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReportBlockRttTest, MatchesTheLinkDelay) {
  const Case c = GetParam();
  rtc::ScopedFakeClock clock;
  rtcp::SenderReport sr;
  sr.SetNtp(NtpTime::Now());
  std::vector<uint8_t> sr_bytes = sr.Build();

  clock.AdvanceTime(c.one_way_ms);
  rtcp::CommonHeader header;
  ASSERT_TRUE(header.Parse(sr_bytes.data(), sr_bytes.size()));
  rtcp::SenderReport received_sr;
  ASSERT_TRUE(received_sr.Parse(header));
  const NtpTime sr_arrival = NtpTime::Now();

  clock.AdvanceTime(c.hold_ms);
  rtcp::ReportBlock block;
  block.SetLastSr(received_sr.ntp().Compact());
  block.SetDelayLastSr(NtpTime::Now().Compact() - sr_arrival.Compact());
  rtcp::ReceiverReport rr;
  rr.AddReportBlock(block);
  std::vector<uint8_t> rr_bytes = rr.Build();

  clock.AdvanceTime(c.one_way_ms);
  ASSERT_TRUE(header.Parse(rr_bytes.data(), rr_bytes.size()));
  rtcp::ReceiverReport received_rr;
  ASSERT_TRUE(received_rr.Parse(header));
  std::optional<int64_t> rtt =
      RttMsFromReportBlock(received_rr.report_blocks()[0], NtpTime::Now().Compact());
  ASSERT_TRUE(rtt.has_value());
  // 16.16 fixed point: within a millisecond of the truth.
  EXPECT_NEAR(*rtt, std::max<int64_t>(2 * c.one_way_ms, 1), 1);
}

INSTANTIATE_TEST_SUITE_P(Delays, ReportBlockRttTest,
                         ::testing::Values(Case{0, 0}, Case{10, 0}, Case{50, 500},
                                           Case{150, 3000}, Case{1000, 20}));

TEST(ReportBlockRttTest, NothingBeforeASenderReport) {
  rtcp::ReportBlock block;
  EXPECT_FALSE(RttMsFromReportBlock(block, 0x12345678).has_value());
}

TEST(ReportBlockRttTest, NegativeComesOutAsOneMillisecond) {
  rtcp::ReportBlock block;
  block.SetLastSr(0x00010000);
  block.SetDelayLastSr(0x00008000);
  EXPECT_EQ(RttMsFromReportBlock(block, 0x00010000), 1);
}

TEST(ReportBlockRttTest, KnownValue) {
  // LSR 1 s, DLSR 0.5 s, arrival 1.6 s: 100 ms.
  rtcp::ReportBlock block;
  block.SetLastSr(0x00010000);
  block.SetDelayLastSr(0x00008000);
  uint32_t arrival = 0x00010000 + 0x00008000 + 0x1999;  // 0.1 s in 1/65536
  EXPECT_EQ(RttMsFromReportBlock(block, arrival), 100);
}

TEST(RttStatsTest, KeepsLastMinMaxAndMean) {
  RttStats stats;
  for (int64_t rtt : {30, 10, 50})
    stats.AddRttMs(rtt);
  EXPECT_EQ(stats.last_ms(), 50);
  EXPECT_EQ(stats.min_ms(), 10);
  EXPECT_EQ(stats.max_ms(), 50);
  EXPECT_EQ(stats.average_ms(), 30);
  EXPECT_EQ(stats.count(), 3);
}

}  // namespace
}  // namespace webrtc
