#include "modules/rtp_rtcp/source/rtcp_packet/sdes.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_test_helper.h"

namespace webrtc {
namespace rtcp {
namespace {

using test::Bytes;
using test::ParseSinglePacket;

// One chunk: SSRC 0x12345678, CNAME "abc", terminator, padding.
const Bytes kSdes = {0x81, 0xCA, 0x00, 0x03, 0x12, 0x34, 0x56, 0x78,
                     0x01, 0x03, 'a',  'b',  'c',  0x00, 0x00, 0x00};

TEST(SdesTest, ParsesAndBuildsGoldenBytes) {
  Sdes sdes;
  ASSERT_TRUE(ParseSinglePacket(kSdes, &sdes));
  ASSERT_EQ(sdes.chunks().size(), 1u);
  EXPECT_EQ(sdes.chunks()[0].ssrc, 0x12345678u);
  EXPECT_EQ(sdes.chunks()[0].cname, "abc");

  Sdes built;
  ASSERT_TRUE(built.AddCName(0x12345678, "abc"));
  EXPECT_EQ(built.Build(), kSdes);
}

TEST(SdesTest, SkipsOtherItemsAndReadsTwoChunks) {
  // Chunk 1: NAME "x" then CNAME "ab"; chunk 2: CNAME "c" with exact fill.
  const Bytes bytes = {0x82, 0xCA, 0x00, 0x05,                          //
                       0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 'x',  0x01,  //
                       0x02, 'a',  'b',  0x00,                          //
                       0x00, 0x00, 0x00, 0x02, 0x01, 0x01, 'c',  0x00};
  Sdes sdes;
  ASSERT_TRUE(ParseSinglePacket(bytes, &sdes));
  ASSERT_EQ(sdes.chunks().size(), 2u);
  EXPECT_EQ(sdes.chunks()[0].cname, "ab");
  EXPECT_EQ(sdes.chunks()[1].ssrc, 2u);
  EXPECT_EQ(sdes.chunks()[1].cname, "c");
}

TEST(SdesTest, RefusesMalformedChunks) {
  const Bytes item_past_end = {0x81, 0xCA, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
                               0x01, 0x09, 'a',  'b'};
  const Bytes no_terminator = {0x81, 0xCA, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
                               0x01, 0x02, 'a',  'b'};
  const Bytes count_past_end = {0x82, 0xCA, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
                                0x01, 0x01, 'a',  0x00};
  Sdes sdes;
  EXPECT_FALSE(ParseSinglePacket(item_past_end, &sdes));
  EXPECT_FALSE(ParseSinglePacket(no_terminator, &sdes));
  EXPECT_FALSE(ParseSinglePacket(count_past_end, &sdes));
  EXPECT_FALSE(sdes.AddCName(1, std::string(256, 'x')));
}

}  // namespace
}  // namespace rtcp
}  // namespace webrtc
