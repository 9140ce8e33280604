#include "modules/rtp_rtcp/source/rtcp_packet/receiver_report.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_test_helper.h"

namespace webrtc {
namespace rtcp {
namespace {

using test::Bytes;
using test::ParseSinglePacket;
using test::Truncated;

// RR from 0x12345678; the block reports cumulative loss -1 (duplicates).
const Bytes kReceiverReport = {
    0x81, 0xC9, 0x00, 0x07, 0x12, 0x34, 0x56, 0x78,  //
    0x23, 0x45, 0x67, 0x89, 0x00, 0xFF, 0xFF, 0xFF,  //
    0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00,  //
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(ReceiverReportTest, ParsesAndBuildsGoldenBytes) {
  ReceiverReport rr;
  ASSERT_TRUE(ParseSinglePacket(kReceiverReport, &rr));
  EXPECT_EQ(rr.sender_ssrc(), 0x12345678u);
  ASSERT_EQ(rr.report_blocks().size(), 1u);
  EXPECT_EQ(rr.report_blocks()[0].cumulative_lost(), -1);
  EXPECT_EQ(rr.report_blocks()[0].extended_high_seq_num(), 5u);

  ReceiverReport built;
  built.SetSenderSsrc(0x12345678);
  ReportBlock block;
  block.SetMediaSsrc(0x23456789);
  ASSERT_TRUE(block.SetCumulativeLost(-1));
  block.SetExtHighestSeqNum(5);
  ASSERT_TRUE(built.AddReportBlock(block));
  EXPECT_EQ(built.Build(), kReceiverReport);
}

TEST(ReceiverReportTest, RefusesABlockCountPastTheBody) {
  Bytes bytes = kReceiverReport;
  bytes[0] = 0x82;  // claims two blocks, holds one
  ReceiverReport rr;
  EXPECT_FALSE(ParseSinglePacket(bytes, &rr));
  EXPECT_FALSE(ParseSinglePacket(Truncated(kReceiverReport, 1), &rr));
}

TEST(ReceiverReportTest, EmptyReportIsValid) {
  const Bytes empty = {0x80, 0xC9, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07};
  ReceiverReport rr;
  ASSERT_TRUE(ParseSinglePacket(empty, &rr));
  EXPECT_EQ(rr.sender_ssrc(), 7u);
  EXPECT_TRUE(rr.report_blocks().empty());
}

}  // namespace
}  // namespace rtcp
}  // namespace webrtc
