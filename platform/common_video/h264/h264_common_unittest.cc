#include "common_video/h264/h264_common.h"

#include "common_video/h264/bit_reader.h"
#include "gtest/gtest.h"

namespace webrtc {
namespace {

TEST(H264CommonTest, FindsShortAndLongStartCodes) {
  const uint8_t stream[] = {0xAA, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE, 0, 0, 0, 1, 0x65};
  std::vector<H264::NaluIndex> nalus = H264::FindNaluIndices(stream, sizeof(stream));
  ASSERT_EQ(nalus.size(), 3u);
  EXPECT_EQ(nalus[0].start_offset, 1u);
  EXPECT_EQ(nalus[0].payload_start_offset, 5u);
  EXPECT_EQ(nalus[0].payload_size, 2u);
  EXPECT_EQ(nalus[1].start_offset, 7u);
  EXPECT_EQ(nalus[1].payload_size, 2u);
  EXPECT_EQ(nalus[2].payload_start_offset, 16u);
  EXPECT_EQ(nalus[2].payload_size, 1u);
  EXPECT_EQ(H264::ParseNaluType(stream[16]), H264::kIdr);
}

TEST(H264CommonTest, NoStartCodeNoUnits) {
  const uint8_t stream[] = {0, 0, 2, 0, 0};
  EXPECT_TRUE(H264::FindNaluIndices(stream, sizeof(stream)).empty());
  EXPECT_TRUE(H264::FindNaluIndices(stream, 2).empty());
}

TEST(H264CommonTest, RbspDropsEmulationPrevention) {
  const uint8_t data[] = {1, 0, 0, 3, 1, 0, 0, 3};
  EXPECT_EQ(H264::ParseRbsp(data, sizeof(data)), (std::vector<uint8_t>{1, 0, 0, 1, 0, 0}));
}

TEST(H264BitReaderTest, ReadsExpGolomb) {
  // 1 | 010 | 011 | 00100 | 00101 -> ue 0,1,2,3 then se(4) = -2
  const uint8_t data[] = {0b10100110, 0b01000010, 0b10000000};
  H264BitReader r(data, sizeof(data));
  EXPECT_EQ(r.ReadUe(), 0u);
  EXPECT_EQ(r.ReadUe(), 1u);
  EXPECT_EQ(r.ReadUe(), 2u);
  EXPECT_EQ(r.ReadUe(), 3u);
  EXPECT_EQ(r.ReadSe(), -2);
  EXPECT_TRUE(r.ok());
}

TEST(H264BitReaderTest, RunningOffTheEndFails) {
  const uint8_t zeros[] = {0, 0, 0, 0, 0, 0, 0, 0};
  H264BitReader r(zeros, sizeof(zeros));
  EXPECT_EQ(r.ReadUe(), 0u);
  EXPECT_FALSE(r.ok());
  H264BitReader r2(zeros, 1);
  r2.ReadBits(9);
  EXPECT_FALSE(r2.ok());
  EXPECT_EQ(r2.RemainingBits(), 0u);
}

}  // namespace
}  // namespace webrtc
