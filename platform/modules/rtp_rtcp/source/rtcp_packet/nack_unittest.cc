#include "modules/rtp_rtcp/source/rtcp_packet/nack.h"

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/rtcp_packet/rtcp_test_helper.h"

namespace webrtc {
namespace rtcp {
namespace {

using test::Bytes;
using test::ParseSinglePacket;

// Packets 1, 2 and 4 lost: PID 1, BLP 0b101.
const Bytes kNack = {0x81, 0xCD, 0x00, 0x03, 0x12, 0x34, 0x56, 0x78,
                     0x23, 0x45, 0x67, 0x89, 0x00, 0x01, 0x00, 0x05};
// Across the wrap: 0xFFFF, 0 and 2 lost, then 40 in an item of its own.
const Bytes kWrapNack = {0x81, 0xCD, 0x00, 0x04, 0x12, 0x34, 0x56, 0x78, 0x23, 0x45,
                         0x67, 0x89, 0xFF, 0xFF, 0x00, 0x05, 0x00, 0x28, 0x00, 0x00};

struct Case {
  const char* name;
  Bytes bytes;
  std::vector<uint16_t> ids;
};

class NackGoldenTest : public ::testing::TestWithParam<Case> {};

TEST_P(NackGoldenTest, ParsesAndBuilds) {
  const Case& c = GetParam();
  Nack nack;
  ASSERT_TRUE(ParseSinglePacket(c.bytes, &nack));
  EXPECT_EQ(nack.sender_ssrc(), 0x12345678u);
  EXPECT_EQ(nack.media_ssrc(), 0x23456789u);
  EXPECT_EQ(nack.packet_ids(), c.ids);
  Nack built;
  built.SetSenderSsrc(0x12345678);
  built.SetMediaSsrc(0x23456789);
  built.SetPacketIds(c.ids);
  EXPECT_EQ(built.Build(), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Golden, NackGoldenTest,
                         ::testing::Values(Case{"simple", kNack, {1, 2, 4}},
                                           Case{"wrap", kWrapNack, {0xFFFF, 0, 2, 40}}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(NackTest, RefusesBodiesWithoutWholeItems) {
  const Bytes no_items = {0x81, 0xCD, 0x00, 0x02, 0x12, 0x34, 0x56, 0x78,
                          0x23, 0x45, 0x67, 0x89};
  const Bytes too_small = {0x81, 0xCD, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78};
  Nack nack;
  EXPECT_FALSE(ParseSinglePacket(no_items, &nack));
  EXPECT_FALSE(ParseSinglePacket(too_small, &nack));
}

TEST(NackTest, SeventeenInARowNeedsTwoItems) {
  std::vector<uint16_t> ids;
  for (uint16_t i = 100; i < 118; ++i)
    ids.push_back(i);
  Nack nack;
  nack.SetPacketIds(ids);
  Bytes bytes = nack.Build();
  ASSERT_EQ(bytes.size(), 12u + 2 * 4);
  Nack parsed;
  ASSERT_TRUE(ParseSinglePacket(bytes, &parsed));
  EXPECT_EQ(parsed.packet_ids(), ids);
}

TEST(NackTest, StaysWithinOnePacketsLength) {
  // Ids 0, 17, 34, ...: one item each, far more than fit.
  std::vector<uint16_t> ids;
  for (size_t i = 0; i < 70000; ++i)
    ids.push_back(static_cast<uint16_t>(i * 17));
  Nack nack;
  nack.SetPacketIds(ids);
  EXPECT_EQ(nack.packet_ids().size(), Nack::kMaxItems);
  Bytes bytes = nack.Build();
  Nack parsed;
  ASSERT_TRUE(ParseSinglePacket(bytes, &parsed));
  EXPECT_EQ(parsed.packet_ids().size(), Nack::kMaxItems);
}

}  // namespace
}  // namespace rtcp
}  // namespace webrtc
