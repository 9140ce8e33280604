#include "modules/rtp_rtcp/source/video_rtp_depacketizer_h264.h"

#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;

struct ValidCase {
  const char* name;
  Bytes payload;
  Bytes want_bitstream;
  H264PacketizationTypes type;
  bool first_in_frame;
  VideoFrameType frame_type;
  std::vector<uint8_t> nalu_types;
};

class H264DepacketizerValidTest : public ::testing::TestWithParam<ValidCase> {};

TEST_P(H264DepacketizerValidTest, Parses) {
  const ValidCase& c = GetParam();
  VideoRtpDepacketizerH264 depacketizer;
  auto parsed = depacketizer.Parse(c.payload.data(), c.payload.size());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->video_payload, c.want_bitstream);
  EXPECT_EQ(parsed->video_header.codec, kVideoCodecH264);
  EXPECT_EQ(parsed->video_header.h264.packetization_type, c.type);
  EXPECT_EQ(parsed->video_header.is_first_packet_in_frame, c.first_in_frame);
  EXPECT_EQ(parsed->video_header.frame_type, c.frame_type);
  std::vector<uint8_t> types;
  for (const NaluInfo& n : parsed->video_header.h264.nalus) types.push_back(n.type);
  EXPECT_EQ(types, c.nalu_types);
}

INSTANTIATE_TEST_SUITE_P(
    Golden, H264DepacketizerValidTest,
    ::testing::Values(
        ValidCase{"SingleIdr", {0x65, 0xAA, 0xBB}, {0, 0, 0, 1, 0x65, 0xAA, 0xBB}, kH264SingleNalu,
                  true, VideoFrameType::kVideoFrameKey, {5}},
        ValidCase{"SingleSlice", {0x41, 0x9A}, {0, 0, 0, 1, 0x41, 0x9A}, kH264SingleNalu, true,
                  VideoFrameType::kVideoFrameDelta, {1}},
        ValidCase{"StapA",
                  {0x78, 0x00, 0x02, 0x67, 0x42, 0x00, 0x01, 0x68, 0x00, 0x02, 0x65, 0x88},
                  {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0, 0, 0, 1, 0x65, 0x88},
                  kH264StapA, true, VideoFrameType::kVideoFrameKey, {7, 8, 5}},
        ValidCase{"FuAStart", {0x7C, 0x85, 1, 2}, {0, 0, 0, 1, 0x65, 1, 2}, kH264FuA, true,
                  VideoFrameType::kVideoFrameKey, {5}},
        ValidCase{"FuAMiddle", {0x7C, 0x05, 3, 4}, {3, 4}, kH264FuA, false,
                  VideoFrameType::kVideoFrameDelta, {}},
        ValidCase{"FuAEnd", {0x5C, 0x41, 5}, {5}, kH264FuA, false,
                  VideoFrameType::kVideoFrameDelta, {}}),
    [](const ::testing::TestParamInfo<ValidCase>& info) { return std::string(info.param.name); });

struct MalformedCase {
  const char* name;
  Bytes payload;
};

class H264DepacketizerMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(H264DepacketizerMalformedTest, IsDropped) {
  const Bytes& payload = GetParam().payload;
  VideoRtpDepacketizerH264 depacketizer;
  EXPECT_FALSE(depacketizer.Parse(payload.data(), payload.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Golden, H264DepacketizerMalformedTest,
    ::testing::Values(MalformedCase{"Empty", {}},
                      MalformedCase{"StapAHeaderOnly", {0x78}},
                      MalformedCase{"StapALengthTruncated", {0x78, 0x00}},
                      MalformedCase{"StapALengthPastEnd", {0x78, 0x00, 0x05, 0x65, 0x00}},
                      MalformedCase{"StapASecondLengthPastEnd",
                                    {0x78, 0x00, 0x01, 0x67, 0x00, 0x09, 0x68}},
                      MalformedCase{"StapAZeroLength", {0x78, 0x00, 0x00}},
                      MalformedCase{"StapANested", {0x78, 0x00, 0x02, 0x78, 0x00}},
                      MalformedCase{"FuAIndicatorOnly", {0x7C}},
                      MalformedCase{"FuANoPayload", {0x7C, 0x85}},
                      MalformedCase{"FuAStartAndEnd", {0x7C, 0xC5, 0x00}},
                      MalformedCase{"FuAOfTypeZero", {0x7C, 0x80, 0x00}},
                      MalformedCase{"FuAOfFuA", {0x7C, 0x9C, 0x00}},
                      MalformedCase{"StapB", {0x79, 0x00, 0x00, 0x00, 0x01, 0x65}},
                      MalformedCase{"Mtap16", {0x7A, 0x00}},
                      MalformedCase{"FuB", {0x7D, 0x85, 0x00, 0x00, 0x01}},
                      MalformedCase{"TypeZero", {0x00, 0x01}},
                      MalformedCase{"Type31", {0x1F, 0x01}}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST(H264DepacketizerTest, NullPayloadIsDropped) {
  VideoRtpDepacketizerH264 depacketizer;
  EXPECT_FALSE(depacketizer.Parse(nullptr, 10));
}

}  // namespace
}  // namespace webrtc
