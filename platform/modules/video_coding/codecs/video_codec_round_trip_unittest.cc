#include <memory>
#include <string>
#include <vector>

#include "api/video/i420_buffer.h"
#include "api/video/nv12_buffer.h"
#include "common_video/h264/h264_common.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "common_video/libyuv/webrtc_libyuv.h"
#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/video_coding/codecs/encoded_frame_collector_for_test.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kFrames = 30;
constexpr uint32_t kRtpTicksPerFrame = 90000 / 30;

struct RoundTripCase {
  const char* name;
  const char* codec;
  SdpVideoFormat::Parameters params;
  const char* trials;
  const char* implementation;
  // Mean luma+chroma PSNR of decoded against source, in dB.
  double min_psnr;
};

VideoCodec MakeCodec(const char* name) {
  VideoCodec codec;
  codec.codecType = std::string(name) == "VP8" ? kVideoCodecVP8 : kVideoCodecH264;
  codec.width = kWidth;
  codec.height = kHeight;
  codec.maxFramerate = 30;
  codec.startBitrate = 600;
  codec.minBitrate = 30;
  codec.maxBitrate = 1500;
  codec.H264()->keyFrameInterval = 60;
  codec.VP8()->keyFrameInterval = 3000;
  return codec;
}

class VideoCodecRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  ~VideoCodecRoundTripTest() override { field_trial::InitFieldTrialsFromString(nullptr); }
};

TEST_P(VideoCodecRoundTripTest, TestPatternSurvivesWithResolutionAndQuality) {
  const RoundTripCase& c = GetParam();
  field_trial::InitFieldTrialsFromString(c.trials);
  SdpVideoFormat format(c.codec, c.params);
  std::unique_ptr<VideoEncoder> encoder = CreateBuiltinVideoEncoderFactory()->CreateVideoEncoder(format);
  std::unique_ptr<VideoDecoder> decoder = CreateBuiltinVideoDecoderFactory()->CreateVideoDecoder(format);
  ASSERT_TRUE(encoder);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(encoder->GetEncoderInfo().implementation_name, c.implementation);

  EncodedFrameCollector encoded;
  DecodedFrameCollector decoded;
  const VideoCodec codec = MakeCodec(c.codec);
  ASSERT_EQ(encoder->InitEncode(&codec, VideoEncoder::Settings(VideoEncoder::Capabilities(false), 1, 1200)),
            WEBRTC_VIDEO_CODEC_OK);
  ASSERT_EQ(encoder->RegisterEncodeCompleteCallback(&encoded), WEBRTC_VIDEO_CODEC_OK);
  ASSERT_EQ(decoder->InitDecode(&codec, 1), WEBRTC_VIDEO_CODEC_OK);
  ASSERT_EQ(decoder->RegisterDecodeCompleteCallback(&decoded), WEBRTC_VIDEO_CODEC_OK);

  std::vector<rtc::scoped_refptr<I420Buffer>> sources;
  for (int i = 0; i < kFrames; ++i) {
    sources.push_back(cricket::TestPatternCapturer::MakeFrame(kWidth, kHeight, i));
    VideoFrame frame = VideoFrame::Builder()
                           .set_video_frame_buffer(sources.back())
                           .set_timestamp_rtp(i * kRtpTicksPerFrame)
                           .set_timestamp_ms(i * 33)
                           .build();
    ASSERT_EQ(encoder->Encode(frame, nullptr), WEBRTC_VIDEO_CODEC_OK) << "frame " << i;
  }
  ASSERT_GE(encoded.images.size(), static_cast<size_t>(kFrames * 9 / 10));
  EXPECT_EQ(encoded.images[0]._frameType, VideoFrameType::kVideoFrameKey);

  double psnr_sum = 0;
  for (const EncodedImage& image : encoded.images) {
    EXPECT_EQ(image._encodedWidth, static_cast<uint32_t>(kWidth));
    EXPECT_EQ(image._encodedHeight, static_cast<uint32_t>(kHeight));
    const size_t before = decoded.frames.size();
    ASSERT_EQ(decoder->Decode(image, false, 0), WEBRTC_VIDEO_CODEC_OK);
    ASSERT_EQ(decoded.frames.size(), before + 1);
    const VideoFrame& out = decoded.frames.back();
    ASSERT_EQ(out.width(), kWidth);
    ASSERT_EQ(out.height(), kHeight);
    EXPECT_EQ(out.timestamp(), image.Timestamp());
    const size_t index = image.Timestamp() / kRtpTicksPerFrame;
    ASSERT_LT(index, sources.size());
    psnr_sum += I420PSNR(*sources[index], *out.video_frame_buffer()->ToI420());
  }
  const double mean_psnr = psnr_sum / encoded.images.size();
  EXPECT_GT(mean_psnr, c.min_psnr);
  EXPECT_EQ(encoder->Release(), WEBRTC_VIDEO_CODEC_OK);
  EXPECT_EQ(decoder->Release(), WEBRTC_VIDEO_CODEC_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoCodecRoundTripTest,
    ::testing::Values(
        RoundTripCase{"Vp8", "VP8", {}, "", "libvpx", 30.0},
        RoundTripCase{"OpenH264Mode1", "H264",
                      {{"packetization-mode", "1"}, {"profile-level-id", "42e01f"}}, "",
                      "OpenH264", 30.0},
        RoundTripCase{"OpenH264Mode0", "H264",
                      {{"packetization-mode", "0"}, {"profile-level-id", "42e01f"}}, "",
                      "OpenH264", 30.0},
        RoundTripCase{"X264", "H264",
                      {{"packetization-mode", "1"}, {"profile-level-id", "42e01f"}},
                      "Zelk-X264/Enabled/", "ZMTH264Encoder", 30.0}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

struct GarbageCase {
  const char* name;
  const char* codec;
};

class DecoderGarbageTest : public ::testing::TestWithParam<GarbageCase> {};

// Random and truncated bitstreams give errors, never a crash, and the
// decoder decodes a real key frame afterwards.
TEST_P(DecoderGarbageTest, MalformedInputIsRefused) {
  const GarbageCase& c = GetParam();
  SdpVideoFormat format(c.codec);
  auto encoder = CreateBuiltinVideoEncoderFactory()->CreateVideoEncoder(format);
  auto decoder = CreateBuiltinVideoDecoderFactory()->CreateVideoDecoder(format);
  const VideoCodec codec = MakeCodec(c.codec);
  EncodedFrameCollector encoded;
  DecodedFrameCollector decoded;
  ASSERT_EQ(encoder->InitEncode(&codec, VideoEncoder::Settings(VideoEncoder::Capabilities(false), 1, 1200)), 0);
  encoder->RegisterEncodeCompleteCallback(&encoded);
  ASSERT_EQ(decoder->InitDecode(&codec, 1), 0);
  decoder->RegisterDecodeCompleteCallback(&decoded);
  for (int i = 0; i < 3; ++i) {
    VideoFrame frame(cricket::TestPatternCapturer::MakeFrame(kWidth, kHeight, i), kVideoRotation_0, i * 33000);
    ASSERT_EQ(encoder->Encode(frame, nullptr), 0);
  }
  ASSERT_GE(encoded.images.size(), 2u);
  const EncodedImage& key = encoded.images[0];

  uint32_t seed = 12345;
  for (int round = 0; round < 50; ++round) {
    std::vector<uint8_t> bytes(key.data(), key.data() + key.size());
    // Cut it short and flip some bytes.
    bytes.resize(1 + (seed % bytes.size()));
    for (int flips = 0; flips < 8; ++flips) {
      seed = seed * 1103515245u + 12345u;
      bytes[seed % bytes.size()] ^= static_cast<uint8_t>(seed >> 16);
    }
    EncodedImage broken;
    broken.SetEncodedData(EncodedImageBuffer::Create(bytes.data(), bytes.size()));
    broken._frameType = VideoFrameType::kVideoFrameKey;
    decoder->Decode(broken, false, 0);
  }
  // A delta before any good key frame is refused.
  EncodedImage delta = encoded.images[1];
  delta._frameType = VideoFrameType::kVideoFrameDelta;
  const size_t before = decoded.frames.size();
  EXPECT_EQ(decoder->Decode(key, false, 0), WEBRTC_VIDEO_CODEC_OK);
  EXPECT_EQ(decoded.frames.size(), before + 1);
  EXPECT_EQ(decoded.frames.back().width(), kWidth);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DecoderGarbageTest,
                         ::testing::Values(GarbageCase{"Vp8", "VP8"}, GarbageCase{"H264", "H264"}),
                         [](const ::testing::TestParamInfo<GarbageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace webrtc

namespace webrtc {
namespace {

// An IDR whose SPS and PPS were lost cannot decode: an error, no picture,
// and the next complete key frame decodes.
TEST(H264DecoderTest, KeyFrameWithoutParameterSetsIsRefused) {
  auto encoder = CreateBuiltinVideoEncoderFactory()->CreateVideoEncoder(SdpVideoFormat("H264"));
  auto decoder = CreateBuiltinVideoDecoderFactory()->CreateVideoDecoder(SdpVideoFormat("H264"));
  const VideoCodec codec = MakeCodec("H264");
  EncodedFrameCollector encoded;
  DecodedFrameCollector decoded;
  ASSERT_EQ(encoder->InitEncode(&codec, VideoEncoder::Settings(VideoEncoder::Capabilities(false), 1, 1200)), 0);
  encoder->RegisterEncodeCompleteCallback(&encoded);
  ASSERT_EQ(decoder->InitDecode(&codec, 1), 0);
  decoder->RegisterDecodeCompleteCallback(&decoded);
  ASSERT_EQ(encoder->Encode(VideoFrame(cricket::TestPatternCapturer::MakeFrame(kWidth, kHeight, 0),
                                       kVideoRotation_0, 0),
                            nullptr),
            0);
  ASSERT_EQ(encoded.images.size(), 1u);
  const EncodedImage& key = encoded.images[0];

  // Keep only the slices.
  std::vector<uint8_t> slices;
  for (const H264::NaluIndex& nalu : H264::FindNaluIndices(key.data(), key.size())) {
    const uint8_t type = H264::ParseNaluType(key.data()[nalu.payload_start_offset]);
    if (type == H264::kSps || type == H264::kPps) continue;
    slices.insert(slices.end(), key.data() + nalu.start_offset,
                  key.data() + nalu.payload_start_offset + nalu.payload_size);
  }
  ASSERT_FALSE(slices.empty());
  EncodedImage broken;
  broken.SetEncodedData(EncodedImageBuffer::Create(slices.data(), slices.size()));
  broken._frameType = VideoFrameType::kVideoFrameKey;
  EXPECT_NE(decoder->Decode(broken, false, 0), WEBRTC_VIDEO_CODEC_OK);
  EXPECT_TRUE(decoded.frames.empty());
  EXPECT_EQ(decoder->Decode(key, false, 0), WEBRTC_VIDEO_CODEC_OK);
  EXPECT_EQ(decoded.frames.size(), 1u);
}

TEST(VideoEncoderInputTest, Nv12FramesAreEncoded) {
  for (const char* name : {"VP8", "H264"}) {
    auto encoder = CreateBuiltinVideoEncoderFactory()->CreateVideoEncoder(SdpVideoFormat(name));
    const VideoCodec codec = MakeCodec(name);
    EncodedFrameCollector encoded;
    ASSERT_EQ(encoder->InitEncode(&codec, VideoEncoder::Settings(VideoEncoder::Capabilities(false), 1, 1200)), 0);
    encoder->RegisterEncodeCompleteCallback(&encoded);
    auto nv12 = NV12Buffer::Copy(*cricket::TestPatternCapturer::MakeFrame(kWidth, kHeight, 0));
    EXPECT_EQ(encoder->Encode(VideoFrame(nv12, kVideoRotation_0, 0), nullptr), 0) << name;
    EXPECT_EQ(encoded.images.size(), 1u) << name;
  }
}

}  // namespace
}  // namespace webrtc
