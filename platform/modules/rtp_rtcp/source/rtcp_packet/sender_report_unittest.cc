#include "modules/rtp_rtcp/source/rtcp_packet/sender_report.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_test_helper.h"

namespace webrtc {
namespace rtcp {
namespace {

using test::Bytes;
using test::ParseSinglePacket;
using test::Truncated;

// SR from 0x12345678 with one block about 0x23456789: fraction 0x40, 3
// lost, highest 0x0001FFFF (the sequence number has wrapped once).
const Bytes kSenderReport = {
    0x81, 0xC8, 0x00, 0x0C, 0x12, 0x34, 0x56, 0x78,  //
    0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22,  // NTP
    0x33, 0x33, 0x33, 0x33, 0x00, 0x00, 0x00, 0x10,  // RTP ts, packets
    0x00, 0x00, 0x04, 0x00,                          // octets
    0x23, 0x45, 0x67, 0x89, 0x40, 0x00, 0x00, 0x03,  //
    0x00, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x20,  //
    0x11, 0x11, 0x22, 0x22, 0x00, 0x01, 0x00, 0x00};

ReportBlock Block() {
  ReportBlock block;
  block.SetMediaSsrc(0x23456789);
  block.SetFractionLost(0x40);
  block.SetCumulativeLost(3);
  block.SetExtHighestSeqNum(0x0001FFFF);
  block.SetJitter(0x20);
  block.SetLastSr(0x11112222);
  block.SetDelayLastSr(0x00010000);
  return block;
}

TEST(SenderReportTest, ParsesGoldenBytes) {
  SenderReport sr;
  ASSERT_TRUE(ParseSinglePacket(kSenderReport, &sr));
  EXPECT_EQ(sr.sender_ssrc(), 0x12345678u);
  EXPECT_EQ(sr.ntp(), NtpTime(0x11111111, 0x22222222));
  EXPECT_EQ(sr.rtp_timestamp(), 0x33333333u);
  EXPECT_EQ(sr.sender_packet_count(), 0x10u);
  EXPECT_EQ(sr.sender_octet_count(), 0x400u);
  ASSERT_EQ(sr.report_blocks().size(), 1u);
  const ReportBlock& block = sr.report_blocks()[0];
  EXPECT_EQ(block.source_ssrc(), 0x23456789u);
  EXPECT_EQ(block.fraction_lost(), 0x40);
  EXPECT_EQ(block.cumulative_lost(), 3);
  EXPECT_EQ(block.extended_high_seq_num(), 0x0001FFFFu);
  EXPECT_EQ(block.jitter(), 0x20u);
  EXPECT_EQ(block.last_sr(), 0x11112222u);
  EXPECT_EQ(block.delay_since_last_sr(), 0x10000u);
}

TEST(SenderReportTest, BuildsGoldenBytes) {
  SenderReport sr;
  sr.SetSenderSsrc(0x12345678);
  sr.SetNtp(NtpTime(0x11111111, 0x22222222));
  sr.SetRtpTimestamp(0x33333333);
  sr.SetPacketCount(0x10);
  sr.SetOctetCount(0x400);
  ASSERT_TRUE(sr.AddReportBlock(Block()));
  EXPECT_EQ(sr.Build(), kSenderReport);
}

TEST(SenderReportTest, RefusesCutBodiesAndTooManyBlocks) {
  SenderReport sr;
  EXPECT_FALSE(ParseSinglePacket(Truncated(kSenderReport, 12), &sr));  // block cut
  EXPECT_FALSE(ParseSinglePacket(Truncated(kSenderReport, 4), &sr));   // sender info cut
  for (size_t i = 0; i < SenderReport::kMaxNumberOfReportBlocks; ++i)
    ASSERT_TRUE(sr.AddReportBlock(Block()));
  EXPECT_FALSE(sr.AddReportBlock(Block()));
}

}  // namespace
}  // namespace rtcp
}  // namespace webrtc
