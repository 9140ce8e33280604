#include "modules/video_coding/codecs/h264/x264_encoder.h"

#include "common_video/h264/h264_common.h"
#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/video_coding/codecs/encoded_frame_collector_for_test.h"
#include "modules/video_coding/codecs/h264/h264_decoder_impl.h"
#include "modules/video_coding/codecs/h264/h264_rate_test_util.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace webrtc {
namespace {

const VideoEncoder::Settings kSettings(VideoEncoder::Capabilities(false), 2, 1200);

VideoCodec H264Codec(int width, int height) {
  VideoCodec codec;
  codec.codecType = kVideoCodecH264;
  codec.width = width;
  codec.height = height;
  codec.maxFramerate = 30;
  codec.startBitrate = 500;
  codec.maxBitrate = 2000;
  codec.H264()->keyFrameInterval = 60;
  return codec;
}

VideoFrame Frame(int width, int height, int index) {
  return VideoFrame::Builder()
      .set_video_frame_buffer(cricket::TestPatternCapturer::MakeFrame(width, height, index))
      .set_timestamp_rtp(index * 3000)
      .build();
}

struct QpCase {
  int width, height;
  bool screen;
  int qp_min, qp_max;
};

class X264QpRangeTest : public ::testing::TestWithParam<QpCase> {};

TEST_P(X264QpRangeTest, ByPixelCount) {
  const QpCase& c = GetParam();
  X264Encoder::QpRange range = X264Encoder::QpRangeFor(c.width * c.height, c.screen);
  EXPECT_EQ(range.min, c.qp_min);
  EXPECT_EQ(range.max, c.qp_max);
}

INSTANTIATE_TEST_SUITE_P(Table, X264QpRangeTest,
                         ::testing::Values(QpCase{1280, 720, false, 10, 38},
                                           QpCase{960, 540, false, 10, 40},
                                           QpCase{160, 90, false, 10, 40},
                                           QpCase{1920, 1080, false, 10, 38},
                                           QpCase{320, 180, true, 10, 38},
                                           QpCase{1280, 720, true, 10, 38}));

TEST(X264EncoderTest, ParametersFollowSettings) {
  X264Encoder encoder;
  VideoCodec codec = H264Codec(320, 180);
  ASSERT_EQ(encoder.InitEncode(&codec, kSettings), WEBRTC_VIDEO_CODEC_OK);
  const x264_param_t& p = encoder.layer_params(0);
  EXPECT_EQ(p.i_keyint_max, 120);
  EXPECT_EQ(p.rc.f_rf_constant, 23);
  EXPECT_FLOAT_EQ(p.rc.f_rate_tolerance, 0.1f);
  EXPECT_EQ(p.i_frame_reference, 1);
  EXPECT_EQ(p.i_bframe, 0);
  EXPECT_EQ(p.b_annexb, 1);
  EXPECT_EQ(p.b_aud, 0);
  EXPECT_EQ(p.rc.i_qp_min, 10);
  EXPECT_EQ(p.rc.i_qp_max, 40);
  EXPECT_TRUE(encoder.init_reported());
  EXPECT_FALSE(encoder.error_reported());
}

TEST(X264EncoderTest, ThreeTemporalLayersRaiseReferencesButReportOneLayer) {
  X264Encoder encoder;
  EncodedFrameCollector collector;
  encoder.set_encoded_image_callback(&collector);
  VideoCodec codec = H264Codec(320, 180);
  codec.H264()->numberOfTemporalLayers = 3;
  ASSERT_EQ(encoder.InitEncode(&codec, kSettings), WEBRTC_VIDEO_CODEC_OK);
  EXPECT_EQ(encoder.layer_params(0).rc.f_rf_constant, 18);
  EXPECT_FLOAT_EQ(encoder.layer_params(0).rc.f_rate_tolerance, 1.0f);
  EXPECT_EQ(encoder.layer_params(0).i_frame_reference, 2);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(encoder.Encode(Frame(320, 180, i), nullptr), 0);
  ASSERT_EQ(collector.infos.size(), 4u);
  for (const CodecSpecificInfo& info : collector.infos) {
    EXPECT_EQ(info.codecSpecific.H264.temporal_idx, kNoTemporalIdx);
    EXPECT_EQ(info.codecSpecific.H264.temporal_layers_number, 1);
    EXPECT_EQ(info.codecSpecific.H264.packetization_mode, H264PacketizationMode::NonInterleaved);
  }
}

TEST(X264EncoderTest, OddFrameIsEncodedAtEvenSize) {
  X264Encoder encoder;
  EncodedFrameCollector collector;
  encoder.set_encoded_image_callback(&collector);
  VideoCodec codec = H264Codec(321, 181);
  ASSERT_EQ(encoder.InitEncode(&codec, kSettings), WEBRTC_VIDEO_CODEC_OK);
  ASSERT_EQ(encoder.Encode(Frame(321, 181, 0), nullptr), 0);
  ASSERT_EQ(collector.images.size(), 1u);
  EXPECT_EQ(collector.images[0]._encodedWidth, 320u);
  EXPECT_EQ(collector.images[0]._encodedHeight, 180u);

  H264DecoderImpl decoder;
  DecodedFrameCollector decoded;
  ASSERT_EQ(decoder.InitDecode(nullptr, 1), 0);
  decoder.RegisterDecodeCompleteCallback(&decoded);
  ASSERT_EQ(decoder.Decode(collector.images[0], false, 0), 0);
  EXPECT_EQ(decoded.frames.back().width(), 320);
  EXPECT_EQ(decoded.frames.back().height(), 180);
}

TEST(X264EncoderTest, OutputHasNoSeiOrDelimiterAndCarriesQp) {
  X264Encoder encoder;
  EncodedFrameCollector collector;
  encoder.set_encoded_image_callback(&collector);
  VideoCodec codec = H264Codec(320, 180);
  ASSERT_EQ(encoder.InitEncode(&codec, kSettings), 0);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(encoder.Encode(Frame(320, 180, i), nullptr), 0);
  ASSERT_EQ(collector.images.size(), 5u);
  bool saw_sps = false;
  for (const EncodedImage& image : collector.images) {
    for (const H264::NaluIndex& nalu : H264::FindNaluIndices(image.data(), image.size())) {
      const H264::NaluType type = H264::ParseNaluType(image.data()[nalu.payload_start_offset]);
      EXPECT_NE(type, H264::kSei);
      EXPECT_NE(type, H264::kAud);
      saw_sps = saw_sps || type == H264::kSps;
    }
    EXPECT_GE(image.qp_, 10);
    EXPECT_LE(image.qp_, 40);
  }
  EXPECT_TRUE(saw_sps);
  EXPECT_EQ(collector.images[0]._frameType, VideoFrameType::kVideoFrameKey);
  EXPECT_TRUE(collector.infos[0].codecSpecific.H264.idr_frame);
  EXPECT_EQ(collector.images[1]._frameType, VideoFrameType::kVideoFrameDelta);
}

TEST(X264EncoderTest, PauseAndResumeGivesKeyFrame) {
  X264Encoder encoder;
  EncodedFrameCollector collector;
  encoder.set_encoded_image_callback(&collector);
  VideoCodec codec = H264Codec(320, 180);
  ASSERT_EQ(encoder.InitEncode(&codec, kSettings), 0);
  ASSERT_EQ(encoder.Encode(Frame(320, 180, 0), nullptr), 0);
  ASSERT_EQ(encoder.Encode(Frame(320, 180, 1), nullptr), 0);
  encoder.SetRates(VideoEncoder::RateControlParameters(VideoBitrateAllocation(), 30));
  ASSERT_EQ(encoder.Encode(Frame(320, 180, 2), nullptr), 0);
  EXPECT_EQ(collector.images.size(), 2u);  // paused: nothing out
  VideoBitrateAllocation allocation;
  allocation.SetBitrate(0, 0, 300000);
  encoder.SetRates(VideoEncoder::RateControlParameters(allocation, 30));
  ASSERT_EQ(encoder.Encode(Frame(320, 180, 3), nullptr), 0);
  ASSERT_EQ(collector.images.size(), 3u);
  EXPECT_EQ(collector.images[1]._frameType, VideoFrameType::kVideoFrameDelta);
  EXPECT_EQ(collector.images[2]._frameType, VideoFrameType::kVideoFrameKey);
}

TEST(X264EncoderTest, RequestedKeyFrameAndEmptyFrameTypes) {
  X264Encoder encoder;
  EncodedFrameCollector collector;
  encoder.set_encoded_image_callback(&collector);
  VideoCodec codec = H264Codec(320, 180);
  ASSERT_EQ(encoder.InitEncode(&codec, kSettings), 0);
  ASSERT_EQ(encoder.Encode(Frame(320, 180, 0), nullptr), 0);
  std::vector<VideoFrameType> key = {VideoFrameType::kVideoFrameKey};
  ASSERT_EQ(encoder.Encode(Frame(320, 180, 1), &key), 0);
  std::vector<VideoFrameType> empty = {VideoFrameType::kEmptyFrame};
  ASSERT_EQ(encoder.Encode(Frame(320, 180, 2), &empty), 0);
  ASSERT_EQ(collector.images.size(), 2u);
  EXPECT_EQ(collector.images[1]._frameType, VideoFrameType::kVideoFrameKey);
}

struct BadInitCase {
  const char* name;
  int width, height;
  uint32_t fps;
  VideoCodecType type;
};

class X264BadInitTest : public ::testing::TestWithParam<BadInitCase> {};

TEST_P(X264BadInitTest, RefusedWithParameterError) {
  const BadInitCase& c = GetParam();
  X264Encoder encoder;
  VideoCodec codec = H264Codec(c.width, c.height);
  codec.maxFramerate = c.fps;
  codec.codecType = c.type;
  EXPECT_EQ(encoder.InitEncode(&codec, kSettings), WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
  EXPECT_TRUE(encoder.error_reported());
  EncodedFrameCollector collector;
  encoder.set_encoded_image_callback(&collector);
  EXPECT_EQ(encoder.Encode(Frame(320, 180, 0), nullptr), WEBRTC_VIDEO_CODEC_UNINITIALIZED);
}

INSTANTIATE_TEST_SUITE_P(Table, X264BadInitTest,
                         ::testing::Values(BadInitCase{"TooNarrow", 2, 180, 30, kVideoCodecH264},
                                           BadInitCase{"TooLow", 320, 2, 30, kVideoCodecH264},
                                           BadInitCase{"NoFps", 320, 180, 0, kVideoCodecH264},
                                           BadInitCase{"NotH264", 320, 180, 30, kVideoCodecVP8}),
                         [](const ::testing::TestParamInfo<BadInitCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(X264EncoderTest, EncodeWithoutCallbackIsUninitialized) {
  X264Encoder encoder;
  VideoCodec codec = H264Codec(320, 180);
  ASSERT_EQ(encoder.InitEncode(&codec, kSettings), 0);
  EXPECT_EQ(encoder.Encode(Frame(320, 180, 0), nullptr), WEBRTC_VIDEO_CODEC_UNINITIALIZED);
  EXPECT_TRUE(encoder.error_reported());
}

TEST(X264EncoderTest, FrameOfOtherSizeIsScaledNotOverread) {
  X264Encoder encoder;
  EncodedFrameCollector collector;
  encoder.set_encoded_image_callback(&collector);
  VideoCodec codec = H264Codec(320, 180);
  ASSERT_EQ(encoder.InitEncode(&codec, kSettings), 0);
  ASSERT_EQ(encoder.Encode(Frame(160, 90, 0), nullptr), 0);
  ASSERT_EQ(collector.images.size(), 1u);
  EXPECT_EQ(collector.images[0]._encodedWidth, 320u);
}

// x264 is told whole frames a second, the rate it is given.
TEST(X264FrameRateTest, EncoderIsToldTheFrameRate) {
  X264Encoder encoder;
  const VideoCodec codec = RateTestCodec();
  ASSERT_EQ(encoder.InitEncode(&codec, kRateSettings), WEBRTC_VIDEO_CODEC_OK);
  const struct {
    double fps;
    uint32_t expected;
  // A rate below 1 is refused and the last one stays.
  } kCases[] = {{30.0, 30}, {15.4, 15}, {29.9, 29}, {0.5, 29}};
  for (const auto& c : kCases) {
    SetRate(&encoder, codec, 500, c.fps);
    EXPECT_EQ(encoder.layer_params(0).i_fps_num, c.expected) << c.fps;
    EXPECT_EQ(encoder.layer_params(0).i_fps_den, 1u) << c.fps;
    EXPECT_EQ(encoder.layer_params(0).rc.i_vbv_max_bitrate, 500) << c.fps;
  }
}

}  // namespace
}  // namespace webrtc
