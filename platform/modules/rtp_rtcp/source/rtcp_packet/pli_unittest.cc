#include "modules/rtp_rtcp/source/rtcp_packet/pli.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_test_helper.h"

namespace webrtc {
namespace rtcp {
namespace {

using test::Bytes;
using test::ParseSinglePacket;

const Bytes kPli = {0x81, 0xCE, 0x00, 0x02, 0x12, 0x34, 0x56, 0x78, 0x23, 0x45, 0x67, 0x89};

TEST(PliTest, ParsesAndBuildsGoldenBytes) {
  Pli pli;
  ASSERT_TRUE(ParseSinglePacket(kPli, &pli));
  EXPECT_EQ(pli.sender_ssrc(), 0x12345678u);
  EXPECT_EQ(pli.media_ssrc(), 0x23456789u);
  Pli built;
  built.SetSenderSsrc(0x12345678);
  built.SetMediaSsrc(0x23456789);
  EXPECT_EQ(built.Build(), kPli);
}

TEST(PliTest, RefusesATooShortBody) {
  Pli pli;
  EXPECT_FALSE(ParseSinglePacket(test::Truncated(kPli, 2), &pli));
}

}  // namespace
}  // namespace rtcp
}  // namespace webrtc
