#include "modules/rtp_rtcp/source/rtcp_packet/remb.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_test_helper.h"

namespace webrtc {
namespace rtcp {
namespace {

using test::Bytes;
using test::ParseSinglePacket;

// 1 000 000 bps = 250000 << 2, for SSRC 0x23456789.
const Bytes kRemb = {0x8F, 0xCE, 0x00, 0x05, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0x00,
                     'R',  'E',  'M',  'B',  0x01, 0x0B, 0xD0, 0x90, 0x23, 0x45, 0x67, 0x89};

TEST(RembTest, ParsesAndBuildsGoldenBytes) {
  Remb remb;
  ASSERT_TRUE(ParseSinglePacket(kRemb, &remb));
  EXPECT_EQ(remb.sender_ssrc(), 0x12345678u);
  EXPECT_EQ(remb.bitrate_bps(), 1000000u);
  EXPECT_EQ(remb.ssrcs(), std::vector<uint32_t>{0x23456789});
  Remb built;
  built.SetSenderSsrc(0x12345678);
  built.SetBitrateBps(1000000);
  ASSERT_TRUE(built.SetSsrcs({0x23456789}));
  EXPECT_EQ(built.Build(), kRemb);
}

TEST(RembTest, LargeBitratesLoseOnlyLowBits) {
  Remb remb;
  remb.SetBitrateBps(0x3FFFFull << 40);
  Remb parsed;
  ASSERT_TRUE(ParseSinglePacket(remb.Build(), &parsed));
  EXPECT_EQ(parsed.bitrate_bps(), 0x3FFFFull << 40);
}

TEST(RembTest, RefusesBadBodies) {
  Bytes ssrc_count_past_end = kRemb;
  ssrc_count_past_end[16] = 2;
  Bytes overflow = kRemb;
  overflow[17] = 0xFF;  // exponent 63 with a non-zero mantissa
  Bytes not_remb = kRemb;
  not_remb[12] = 'X';
  Remb remb;
  EXPECT_FALSE(ParseSinglePacket(ssrc_count_past_end, &remb));
  EXPECT_FALSE(ParseSinglePacket(overflow, &remb));
  EXPECT_FALSE(ParseSinglePacket(not_remb, &remb));
  EXPECT_FALSE(ParseSinglePacket(test::Truncated(kRemb, 4), &remb));
}

}  // namespace
}  // namespace rtcp
}  // namespace webrtc
