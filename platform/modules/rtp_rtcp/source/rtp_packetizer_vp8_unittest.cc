#include "modules/rtp_rtcp/source/rtp_packetizer_vp8.h"

#include <vector>

#include "gtest/gtest.h"
#include "modules/rtp_rtcp/source/video_rtp_depacketizer_vp8.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;

RTPVideoHeaderVP8 Header(int16_t picture_id, int16_t tl0, uint8_t tid, bool sync, int key_idx) {
  RTPVideoHeaderVP8 h;
  h.pictureId = picture_id;
  h.tl0PicIdx = tl0;
  h.temporalIdx = tid;
  h.layerSync = sync;
  h.keyIdx = key_idx;
  return h;
}

std::vector<RtpPacketizer::Packet> Packetize(const Bytes& frame, int max_payload_len,
                                             const RTPVideoHeaderVP8& header) {
  RtpPacketizer::PayloadSizeLimits limits;
  limits.max_payload_len = max_payload_len;
  RtpPacketizerVp8 packetizer(frame.data(), frame.size(), limits, header);
  std::vector<RtpPacketizer::Packet> packets;
  RtpPacketizer::Packet packet;
  while (packetizer.NextPacket(&packet)) packets.push_back(packet);
  return packets;
}

struct DescriptorCase {
  const char* name;
  RTPVideoHeaderVP8 header;
  Bytes want;
};

class Vp8DescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(Vp8DescriptorTest, GoldenBytesAndParseBack) {
  const DescriptorCase& c = GetParam();
  EXPECT_EQ(RtpPacketizerVp8::BuildDescriptor(c.header), c.want);
  RTPVideoHeaderVP8 parsed;
  ASSERT_EQ(VideoRtpDepacketizerVp8::ParseDescriptor(c.want.data(), c.want.size(), &parsed),
            c.want.size());
  EXPECT_EQ(parsed.pictureId, c.header.pictureId);
  EXPECT_EQ(parsed.tl0PicIdx, c.header.tl0PicIdx);
  EXPECT_EQ(parsed.temporalIdx, c.header.temporalIdx);
  EXPECT_EQ(parsed.layerSync, c.header.layerSync);
  EXPECT_EQ(parsed.keyIdx, c.header.keyIdx);
  EXPECT_EQ(parsed.nonReference, c.header.nonReference);
}

INSTANTIATE_TEST_SUITE_P(
    Golden, Vp8DescriptorTest,
    ::testing::Values(
        DescriptorCase{"Plain", Header(kNoPictureId, kNoTl0PicIdx, kNoTemporalIdx, false, kNoKeyIdx), {0x00}},
        DescriptorCase{"PictureIdTl0Tid",
                       Header(0x1234, 5, 2, true, kNoKeyIdx),
                       {0x80, 0xE0, 0x92, 0x34, 0x05, 0xA0}},
        DescriptorCase{"SmallPictureIdStillLongForm",
                       Header(17, kNoTl0PicIdx, kNoTemporalIdx, false, kNoKeyIdx),
                       {0x80, 0x80, 0x80, 0x11}},
        DescriptorCase{"KeyIdxOnly",
                       Header(kNoPictureId, kNoTl0PicIdx, kNoTemporalIdx, false, 7),
                       {0x80, 0x10, 0x07}}),
    [](const ::testing::TestParamInfo<DescriptorCase>& info) { return std::string(info.param.name); });

TEST(Vp8DescriptorTest2, OutOfRangeFieldsGiveNoDescriptor) {
  EXPECT_TRUE(RtpPacketizerVp8::BuildDescriptor(Header(kNoPictureId, kNoTl0PicIdx, 4, false, kNoKeyIdx)).empty());
  EXPECT_TRUE(RtpPacketizerVp8::BuildDescriptor(Header(kNoPictureId, kNoTl0PicIdx, kNoTemporalIdx, false, 32)).empty());
  EXPECT_TRUE(Packetize({1, 2, 3}, 1200, Header(kNoPictureId, 300, kNoTemporalIdx, false, kNoKeyIdx)).empty());
}

TEST(Vp8PacketizerTest, SplitsEquallyWithStartBitOnFirst) {
  const Bytes frame = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
  std::vector<RtpPacketizer::Packet> packets =
      Packetize(frame, 5, Header(kNoPictureId, kNoTl0PicIdx, kNoTemporalIdx, false, kNoKeyIdx));
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].payload, (Bytes{0x10, 'a', 'b', 'c'}));
  EXPECT_EQ(packets[1].payload, (Bytes{0x00, 'd', 'e', 'f'}));
  EXPECT_EQ(packets[2].payload, (Bytes{0x00, 'g', 'h', 'i', 'j'}));
  EXPECT_FALSE(packets[0].marker);
  EXPECT_TRUE(packets[2].marker);
}

TEST(Vp8PacketizerTest, RoundTripReassemblesFrame) {
  // A key frame header (tag, start code, 320x180) followed by data.
  Bytes frame = {0x10, 0x02, 0x00, 0x9d, 0x01, 0x2a, 0x40, 0x01, 0xb4, 0x00};
  for (int i = 0; i < 3000; ++i) frame.push_back(static_cast<uint8_t>(i));
  std::vector<RtpPacketizer::Packet> packets = Packetize(frame, 1000, Header(300, 9, 1, false, kNoKeyIdx));
  ASSERT_EQ(packets.size(), 4u);
  VideoRtpDepacketizerVp8 depacketizer;
  Bytes reassembled;
  for (size_t i = 0; i < packets.size(); ++i) {
    ASSERT_LE(packets[i].payload.size(), 1000u);
    auto parsed = depacketizer.Parse(packets[i].payload.data(), packets[i].payload.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->video_header.is_first_packet_in_frame, i == 0);
    EXPECT_EQ(parsed->video_header.vp8.pictureId, 300);
    EXPECT_EQ(parsed->video_header.vp8.temporalIdx, 1);
    if (i == 0) {
      EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameKey);
      EXPECT_EQ(parsed->video_header.width, 320);
      EXPECT_EQ(parsed->video_header.height, 180);
    }
    reassembled.insert(reassembled.end(), parsed->video_payload.begin(), parsed->video_payload.end());
  }
  EXPECT_EQ(reassembled, frame);
}

struct MalformedCase {
  const char* name;
  Bytes payload;
};

class Vp8DepacketizerMalformedTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(Vp8DepacketizerMalformedTest, IsDropped) {
  VideoRtpDepacketizerVp8 depacketizer;
  EXPECT_FALSE(depacketizer.Parse(GetParam().payload.data(), GetParam().payload.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Golden, Vp8DepacketizerMalformedTest,
    ::testing::Values(MalformedCase{"Empty", {}},
                      MalformedCase{"ExtensionByteMissing", {0x80}},
                      MalformedCase{"PictureIdMissing", {0x80, 0x80}},
                      MalformedCase{"LongPictureIdCut", {0x80, 0x80, 0x81}},
                      MalformedCase{"Tl0Missing", {0x80, 0x40}},
                      MalformedCase{"TidMissing", {0x80, 0x20}},
                      MalformedCase{"DescriptorOnly", {0x10}},
                      MalformedCase{"ShortKeyFrame", {0x10, 0x00, 0x00, 0x00}},
                      MalformedCase{"KeyFrameBadStartCode",
                                    {0x10, 0x00, 0x00, 0x00, 0x9d, 0x01, 0x2b, 0x40, 0x01, 0xb4, 0x00}}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST(Vp8DepacketizerTest, DeltaFrameAndContinuation) {
  VideoRtpDepacketizerVp8 depacketizer;
  const Bytes delta = {0x10, 0x01, 0x02};
  auto parsed = depacketizer.Parse(delta.data(), delta.size());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->video_header.frame_type, VideoFrameType::kVideoFrameDelta);
  EXPECT_TRUE(parsed->video_header.is_first_packet_in_frame);
  const Bytes continuation = {0x00, 0x00};  // looks like a key tag but is not a frame start
  parsed = depacketizer.Parse(continuation.data(), continuation.size());
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->video_header.is_first_packet_in_frame);
  EXPECT_EQ(parsed->video_payload, (Bytes{0x00}));
}

}  // namespace
}  // namespace webrtc
