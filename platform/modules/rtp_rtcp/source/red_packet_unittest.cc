#include "modules/rtp_rtcp/source/red_packet.h"

#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

// Laid out by hand from RFC 2198 section 3: a redundant block of PT 5,
// timestamp offset 320 and length 3, then the primary block of PT 0.
//   0x85             F=1 PT=5
//   0x05 0x00 0x03   offset 320 (14 bits) and length 3 (10 bits)
//   0x00             F=0 PT=0
const std::vector<uint8_t> kTwoBlocks = {0x85, 0x05, 0x00, 0x03,
                                         0x00, 0xA1, 0xA2, 0xA3,  // redundant
                                         0xB1, 0xB2};             // primary
// Largest offset and length: 0x3FFF and 0x3FF.
const std::vector<uint8_t> kMaxFields = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F};

TEST(RedPacketTest, ParsesRfcLayout) {
  std::vector<RedBlock> blocks;
  ASSERT_TRUE(ParseRedPayload(kTwoBlocks.data(), kTwoBlocks.size(), &blocks));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].payload_type, 5);
  EXPECT_EQ(blocks[0].timestamp_offset, 320);
  EXPECT_FALSE(blocks[0].primary);
  EXPECT_EQ(std::vector<uint8_t>(blocks[0].data, blocks[0].data + blocks[0].size),
            (std::vector<uint8_t>{0xA1, 0xA2, 0xA3}));
  EXPECT_EQ(blocks[1].payload_type, 0);
  EXPECT_TRUE(blocks[1].primary);
  EXPECT_EQ(std::vector<uint8_t>(blocks[1].data, blocks[1].data + blocks[1].size),
            (std::vector<uint8_t>{0xB1, 0xB2}));
}

TEST(RedPacketTest, WriterMatchesRfcLayout) {
  std::vector<uint8_t> out;
  const uint8_t primary[] = {0xB1, 0xB2};
  ASSERT_TRUE(WriteRedPayload({{5, 320, {0xA1, 0xA2, 0xA3}}}, 0, primary, 2, &out));
  EXPECT_EQ(out, kTwoBlocks);
}

TEST(RedPacketTest, MaxFieldValues) {
  std::vector<uint8_t> with_data = kMaxFields;
  with_data.resize(with_data.size() + 0x3FF, 0x11);
  std::vector<RedBlock> blocks;
  ASSERT_TRUE(ParseRedPayload(with_data.data(), with_data.size(), &blocks));
  EXPECT_EQ(blocks[0].payload_type, 127);
  EXPECT_EQ(blocks[0].timestamp_offset, 0x3FFF);
  EXPECT_EQ(blocks[0].size, 0x3FFu);
  EXPECT_EQ(blocks[1].payload_type, 127);
  EXPECT_EQ(blocks[1].size, 0u);
}

TEST(RedPacketTest, RefusesMalformedPayloads) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    RedParseError want;
  };
  const Case cases[] = {
      {"empty", {}, RedParseError::kEmpty},
      {"header cut", {0x85, 0x05, 0x00}, RedParseError::kTruncatedHeader},
      {"no primary header", {0x85, 0x05, 0x00, 0x00}, RedParseError::kTruncatedHeader},
      {"block past end", {0x85, 0x05, 0x00, 0x03, 0x00, 0xA1, 0xA2}, RedParseError::kBlockPastEnd},
      {"two blocks past end",
       {0x85, 0x00, 0x03, 0xFF, 0x86, 0x00, 0x03, 0xFF, 0x00, 1, 2, 3},
       RedParseError::kBlockPastEnd},
  };
  for (const Case& c : cases) {
    std::vector<RedBlock> blocks = {RedBlock()};
    RedParseError error = RedParseError::kNone;
    EXPECT_FALSE(ParseRedPayload(c.bytes.data(), c.bytes.size(), &blocks, &error)) << c.name;
    EXPECT_EQ(error, c.want) << c.name;
    EXPECT_TRUE(blocks.empty()) << c.name;
  }
}

TEST(RedPacketTest, WriterRefusesFieldsThatDoNotFit) {
  std::vector<uint8_t> out;
  EXPECT_FALSE(WriteRedPayload({{5, 0x4000, {1}}}, 0, nullptr, 0, &out));
  EXPECT_FALSE(WriteRedPayload({{5, 0, std::vector<uint8_t>(0x400, 1)}}, 0, nullptr, 0, &out));
  EXPECT_FALSE(WriteRedPayload({{128, 0, {1}}}, 0, nullptr, 0, &out));
  EXPECT_FALSE(WriteRedPayload({}, 128, nullptr, 0, &out));
}

TEST(RedPacketTest, WrapAndUnwrapKeepTheMediaPacket) {
  RtpPacket media;
  media.SetPayloadType(96);
  media.SetMarker(true);
  media.SetSequenceNumber(7);
  media.SetTimestamp(1234);
  media.SetSsrc(0xCAFE);
  media.SetCsrcs({1, 2});
  uint8_t* payload = media.AllocatePayload(5);
  for (int i = 0; i < 5; ++i)
    payload[i] = static_cast<uint8_t>(i + 1);
  media.SetPadding(3);

  RtpPacket red;
  ASSERT_TRUE(WrapInRed(media, 120, &red));
  EXPECT_EQ(red.PayloadType(), 120);
  EXPECT_TRUE(red.Marker());
  EXPECT_EQ(red.payload()[0], 96);
  EXPECT_EQ(red.padding_size(), 3u);

  RtpPacket parsed;
  ASSERT_TRUE(parsed.Parse(red.data(), red.size()));
  std::vector<uint8_t> unwrapped;
  ASSERT_TRUE(UnwrapRedPrimary(parsed, &unwrapped));
  EXPECT_EQ(unwrapped, media.buffer());
}

}  // namespace
}  // namespace webrtc
