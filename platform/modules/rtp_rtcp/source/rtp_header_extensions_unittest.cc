#include "modules/rtp_rtcp/source/rtp_header_extensions.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes `value`, compares with `golden`, parses `golden` back.
template <typename Extension>
void ExpectGolden(const typename Extension::value_type& value, const Bytes& golden) {
  SCOPED_TRACE(Extension::Uri());
  ASSERT_EQ(Extension::ValueSize(value), golden.size());
  Bytes written(golden.size());
  ASSERT_TRUE(Extension::Write(written.data(), written.size(), value));
  EXPECT_EQ(written, golden);
  typename Extension::value_type parsed{};
  ASSERT_TRUE(Extension::Parse(golden.data(), golden.size(), &parsed));
  EXPECT_EQ(parsed, value);
}

// Every size in `sizes` must fail to parse.
template <typename Extension>
void ExpectBadSizes(std::initializer_list<size_t> sizes) {
  SCOPED_TRACE(Extension::Uri());
  uint8_t data[32] = {};
  for (size_t size : sizes) {
    typename Extension::value_type parsed{};
    EXPECT_FALSE(Extension::Parse(data, size, &parsed)) << size;
  }
}

TEST(RtpHeaderExtensionsTest, TransmissionOffset) {
  ExpectGolden<TransmissionOffset>(0, {0x00, 0x00, 0x00});
  ExpectGolden<TransmissionOffset>(0x123456, {0x12, 0x34, 0x56});
  ExpectGolden<TransmissionOffset>(-1, {0xFF, 0xFF, 0xFF});
  ExpectGolden<TransmissionOffset>(-0x800000, {0x80, 0x00, 0x00});
  ExpectBadSizes<TransmissionOffset>({0, 2, 4});
  uint8_t out[3];
  EXPECT_FALSE(TransmissionOffset::Write(out, 3, 0x800000));
}

TEST(RtpHeaderExtensionsTest, AbsoluteSendTime) {
  ExpectGolden<AbsoluteSendTime>(0xABCDEF, {0xAB, 0xCD, 0xEF});
  EXPECT_EQ(AbsoluteSendTime::MsTo24Bits(1000), 1u << 18);
  // 64 s wraps to 0.
  EXPECT_EQ(AbsoluteSendTime::MsTo24Bits(64000), 0u);
  ExpectBadSizes<AbsoluteSendTime>({0, 1, 4});
  uint8_t out[3];
  EXPECT_FALSE(AbsoluteSendTime::Write(out, 3, 0x1000000));
}

TEST(RtpHeaderExtensionsTest, TransportSequenceNumber) {
  ExpectGolden<TransportSequenceNumber>(0xFFFF, {0xFF, 0xFF});
  ExpectGolden<TransportSequenceNumber>(0x0102, {0x01, 0x02});
  ExpectBadSizes<TransportSequenceNumber>({0, 1, 3});
}

TEST(RtpHeaderExtensionsTest, AudioLevel) {
  ExpectGolden<AudioLevel>(AudioLevelValue{true, 0x2A}, {0xAA});
  ExpectGolden<AudioLevel>(AudioLevelValue{false, 127}, {0x7F});
  ExpectBadSizes<AudioLevel>({0, 2});
  uint8_t out[1];
  EXPECT_FALSE(AudioLevel::Write(out, 1, AudioLevelValue{false, 128}));
}

TEST(RtpHeaderExtensionsTest, AudioRetransmit) {
  ExpectGolden<AudioRetransmitExtension>(true, {0x01});
  ExpectGolden<AudioRetransmitExtension>(false, {0x00});
  bool flag = false;
  const uint8_t three = 0x03, two = 0x02;
  ASSERT_TRUE(AudioRetransmitExtension::Parse(&three, 1, &flag));
  EXPECT_TRUE(flag);
  ASSERT_TRUE(AudioRetransmitExtension::Parse(&two, 1, &flag));
  EXPECT_FALSE(flag);
  ExpectBadSizes<AudioRetransmitExtension>({0, 2});
}

TEST(RtpHeaderExtensionsTest, VideoOrientation) {
  ExpectGolden<VideoOrientation>(kVideoRotation_0, {0x00});
  ExpectGolden<VideoOrientation>(kVideoRotation_90, {0x01});
  ExpectGolden<VideoOrientation>(kVideoRotation_180, {0x02});
  ExpectGolden<VideoOrientation>(kVideoRotation_270, {0x03});
  const uint8_t camera_flip_270 = 0x0F;
  VideoRotation rotation;
  ASSERT_TRUE(VideoOrientation::Parse(&camera_flip_270, 1, &rotation));
  EXPECT_EQ(rotation, kVideoRotation_270);
  ExpectBadSizes<VideoOrientation>({0, 2});
  uint8_t out[1];
  EXPECT_FALSE(VideoOrientation::Write(out, 1, static_cast<VideoRotation>(45)));
}

TEST(RtpHeaderExtensionsTest, PlayoutDelay) {
  ExpectGolden<PlayoutDelayLimits>(PlayoutDelay{100, 400}, {0x00, 0xA0, 0x28});
  ExpectGolden<PlayoutDelayLimits>(PlayoutDelay{40950, 40950}, {0xFF, 0xFF, 0xFF});
  ExpectBadSizes<PlayoutDelayLimits>({0, 2, 4});
  const uint8_t min_above_max[] = {0x00, 0xA0, 0x01};
  PlayoutDelay delay;
  EXPECT_FALSE(PlayoutDelayLimits::Parse(min_above_max, 3, &delay));
  uint8_t out[3];
  EXPECT_FALSE(PlayoutDelayLimits::Write(out, 3, PlayoutDelay{50, 10}));
  EXPECT_FALSE(PlayoutDelayLimits::Write(out, 3, PlayoutDelay{0, 40960}));
  EXPECT_FALSE(PlayoutDelayLimits::Write(out, 3, PlayoutDelay{-10, 10}));
}

TEST(RtpHeaderExtensionsTest, VideoContentType) {
  ExpectGolden<VideoContentTypeExtension>(VideoContentType::UNSPECIFIED, {0x00});
  ExpectGolden<VideoContentTypeExtension>(VideoContentType::SCREENSHARE, {0x01});
  ExpectBadSizes<VideoContentTypeExtension>({0, 2});
  const uint8_t unknown = 0x07;
  VideoContentType type;
  EXPECT_FALSE(VideoContentTypeExtension::Parse(&unknown, 1, &type));
}

TEST(RtpHeaderExtensionsTest, VideoTiming) {
  VideoSendTiming timing;
  timing.flags = 0x01;
  timing.encode_start_delta_ms = 0x0102;
  timing.encode_finish_delta_ms = 0x0304;
  timing.packetization_finish_delta_ms = 0x0506;
  timing.pacer_exit_delta_ms = 0x0708;
  timing.network_timestamp_delta_ms = 0x090A;
  timing.network2_timestamp_delta_ms = 0x0B0C;
  ExpectGolden<VideoTimingExtension>(
      timing, {0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C});
  // The older form has no flags byte.
  const Bytes legacy = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
  VideoSendTiming parsed;
  ASSERT_TRUE(VideoTimingExtension::Parse(legacy.data(), legacy.size(), &parsed));
  timing.flags = 0;
  EXPECT_EQ(parsed, timing);
  ExpectBadSizes<VideoTimingExtension>({0, 11, 14});
}

TEST(RtpHeaderExtensionsTest, StringIdentifiers) {
  ExpectGolden<RtpMid>("0", {'0'});
  ExpectGolden<RtpStreamId>("hi", {'h', 'i'});
  ExpectGolden<RepairedRtpStreamId>(std::string(255, 'r'), Bytes(255, 'r'));
  const uint8_t padded[] = {'a', 'b', 0, 0};
  std::string value;
  ASSERT_TRUE(RtpMid::Parse(padded, sizeof(padded), &value));
  EXPECT_EQ(value, "ab");
  const uint8_t zeros[] = {0, 0};
  EXPECT_FALSE(RtpMid::Parse(zeros, sizeof(zeros), &value));
  ExpectBadSizes<RtpStreamId>({0});
  uint8_t out[256];
  EXPECT_FALSE(RtpMid::Write(out, 0, ""));
  EXPECT_FALSE(RtpMid::Write(out, 256, std::string(256, 'x')));
}

}  // namespace
}  // namespace webrtc
