#include "modules/rtp_rtcp/source/rtcp_packet/bye.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_test_helper.h"

namespace webrtc {
namespace rtcp {
namespace {

using test::Bytes;
using test::ParseSinglePacket;

const Bytes kBye = {0x81, 0xCB, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78};
const Bytes kByeWithCsrcAndReason = {0x82, 0xCB, 0x00, 0x03, 0x12, 0x34, 0x56, 0x78,
                                     0x00, 0x00, 0x00, 0x09, 0x03, 'b',  'y',  'e'};

TEST(ByeTest, ParsesAndBuildsGoldenBytes) {
  Bye bye;
  ASSERT_TRUE(ParseSinglePacket(kBye, &bye));
  EXPECT_EQ(bye.sender_ssrc(), 0x12345678u);
  EXPECT_TRUE(bye.reason().empty());
  Bye built;
  built.SetSenderSsrc(0x12345678);
  EXPECT_EQ(built.Build(), kBye);
}

TEST(ByeTest, CarriesCsrcsAndReason) {
  Bye bye;
  ASSERT_TRUE(ParseSinglePacket(kByeWithCsrcAndReason, &bye));
  EXPECT_EQ(bye.csrcs(), std::vector<uint32_t>{9});
  EXPECT_EQ(bye.reason(), "bye");
  Bye built;
  built.SetSenderSsrc(0x12345678);
  ASSERT_TRUE(built.SetCsrcs({9}));
  ASSERT_TRUE(built.SetReason("bye"));
  EXPECT_EQ(built.Build(), kByeWithCsrcAndReason);
}

TEST(ByeTest, RefusesMalformedBodies) {
  const Bytes count_past_end = {0x82, 0xCB, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78};
  const Bytes reason_past_end = {0x81, 0xCB, 0x00, 0x02, 0x12, 0x34, 0x56, 0x78,
                                 0x05, 'b',  'y',  'e'};
  Bye bye;
  EXPECT_FALSE(ParseSinglePacket(count_past_end, &bye));
  EXPECT_FALSE(ParseSinglePacket(reason_past_end, &bye));
  EXPECT_FALSE(bye.SetReason(std::string(256, 'x')));
}

}  // namespace
}  // namespace rtcp
}  // namespace webrtc
