#include "modules/rtp_rtcp/source/rtcp_packet/report_block.h"

#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace rtcp {
namespace {

// About 0x23456789: fraction 0x40, 3 lost, highest 0x0001FFFF (one wrap),
// jitter 0x20, LSR 0x11112222, DLSR one second.
const std::vector<uint8_t> kBlock = {0x23, 0x45, 0x67, 0x89, 0x40, 0x00, 0x00, 0x03,
                                     0x00, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x20,
                                     0x11, 0x11, 0x22, 0x22, 0x00, 0x01, 0x00, 0x00};

TEST(ReportBlockTest, ReadsAndWritesGoldenBytes) {
  ReportBlock block;
  block.Parse(kBlock.data());
  EXPECT_EQ(block.source_ssrc(), 0x23456789u);
  EXPECT_EQ(block.fraction_lost(), 0x40);
  EXPECT_EQ(block.cumulative_lost(), 3);
  EXPECT_EQ(block.extended_high_seq_num(), 0x0001FFFFu);
  EXPECT_EQ(block.jitter(), 0x20u);
  EXPECT_EQ(block.last_sr(), 0x11112222u);
  EXPECT_EQ(block.delay_since_last_sr(), 0x10000u);
  std::vector<uint8_t> out(ReportBlock::kLength);
  block.Write(out.data());
  EXPECT_EQ(out, kBlock);
}

TEST(ReportBlockTest, NegativeCumulativeLossRoundTrips) {
  ReportBlock block;
  ASSERT_TRUE(block.SetCumulativeLost(-5));
  std::vector<uint8_t> out(ReportBlock::kLength);
  block.Write(out.data());
  EXPECT_EQ(out[5], 0xFF);
  EXPECT_EQ(out[7], 0xFB);
  ReportBlock parsed;
  parsed.Parse(out.data());
  EXPECT_EQ(parsed.cumulative_lost(), -5);
}

TEST(ReportBlockTest, CumulativeLostIsSigned24Bits) {
  ReportBlock block;
  EXPECT_TRUE(block.SetCumulativeLost(ReportBlock::kMaxCumulativeLost));
  EXPECT_TRUE(block.SetCumulativeLost(ReportBlock::kMinCumulativeLost));
  EXPECT_FALSE(block.SetCumulativeLost(ReportBlock::kMaxCumulativeLost + 1));
  EXPECT_FALSE(block.SetCumulativeLost(ReportBlock::kMinCumulativeLost - 1));
  EXPECT_EQ(block.cumulative_lost(), ReportBlock::kMinCumulativeLost);
}

}  // namespace
}  // namespace rtcp
}  // namespace webrtc
