#include "modules/rtp_rtcp/source/rtcp_packet/fir.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_test_helper.h"

namespace webrtc {
namespace rtcp {
namespace {

using test::Bytes;
using test::ParseSinglePacket;

const Bytes kFir = {0x84, 0xCE, 0x00, 0x04, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00,
                    0x00, 0x00, 0x23, 0x45, 0x67, 0x89, 0x0D, 0x00, 0x00, 0x00};

TEST(FirTest, ParsesAndBuildsGoldenBytes) {
  Fir fir;
  ASSERT_TRUE(ParseSinglePacket(kFir, &fir));
  EXPECT_EQ(fir.sender_ssrc(), 0x12345678u);
  ASSERT_EQ(fir.requests().size(), 1u);
  EXPECT_EQ(fir.requests()[0].ssrc, 0x23456789u);
  EXPECT_EQ(fir.requests()[0].seq_nr, 0x0D);
  Fir built;
  built.SetSenderSsrc(0x12345678);
  built.AddRequestTo(0x23456789, 0x0D);
  EXPECT_EQ(built.Build(), kFir);
}

TEST(FirTest, RefusesPartialEntries) {
  Fir fir;
  EXPECT_FALSE(ParseSinglePacket(test::Truncated(kFir, 3), &fir));  // no entry
  EXPECT_FALSE(ParseSinglePacket(test::Truncated(kFir, 4), &fir));  // half an entry
}

}  // namespace
}  // namespace rtcp
}  // namespace webrtc
