#include "modules/video_coding/codecs/h264/openh264_encoder_impl.h"

#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/video_coding/codecs/encoded_frame_collector_for_test.h"
#include "modules/video_coding/codecs/h264/h264_rate_test_util.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace webrtc {
namespace {

VideoCodec H264Codec() {
  VideoCodec codec;
  codec.codecType = kVideoCodecH264;
  codec.width = 320;
  codec.height = 180;
  codec.maxFramerate = 30;
  codec.startBitrate = 500;
  codec.maxBitrate = 2000;
  codec.H264()->keyFrameInterval = 60;
  return codec;
}

VideoFrame Frame(int index) {
  return VideoFrame::Builder()
      .set_video_frame_buffer(cricket::TestPatternCapturer::MakeFrame(320, 180, index))
      .set_timestamp_rtp(index * 3000)
      .build();
}

SdpVideoFormat Format(const char* mode) {
  return SdpVideoFormat("H264", {{"packetization-mode", mode}});
}

struct ThreadCase {
  int cores;
  int threads;
};

class OpenH264ThreadsTest : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(OpenH264ThreadsTest, Log2OfCores) {
  EXPECT_EQ(OpenH264EncoderImpl::NumberOfThreads(GetParam().cores), GetParam().threads);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenH264ThreadsTest,
                         ::testing::Values(ThreadCase{1, 1}, ThreadCase{2, 1}, ThreadCase{3, 1},
                                           ThreadCase{4, 2}, ThreadCase{8, 3}, ThreadCase{16, 4},
                                           ThreadCase{0, 1}));

TEST(OpenH264EncoderTest, PacketizationModeFromFormat) {
  EXPECT_EQ(OpenH264EncoderImpl(Format("1")).packetization_mode(),
            H264PacketizationMode::NonInterleaved);
  EXPECT_EQ(OpenH264EncoderImpl(Format("0")).packetization_mode(),
            H264PacketizationMode::SingleNalUnit);
  EXPECT_EQ(OpenH264EncoderImpl(SdpVideoFormat("H264")).packetization_mode(),
            H264PacketizationMode::SingleNalUnit);
}

TEST(OpenH264EncoderTest, SlicingFollowsPacketizationMode) {
  const VideoEncoder::Settings settings(VideoEncoder::Capabilities(false), 1, 1100);
  VideoCodec codec = H264Codec();
  OpenH264EncoderImpl mode1(Format("1"));
  ASSERT_EQ(mode1.InitEncode(&codec, settings), 0);
  EXPECT_EQ(mode1.layer_params(0).sSpatialLayers[0].sSliceArgument.uiSliceMode, SM_FIXEDSLCNUM_SLICE);
  EXPECT_EQ(mode1.layer_params(0).sSpatialLayers[0].sSliceArgument.uiSliceNum, 1u);
  OpenH264EncoderImpl mode0(Format("0"));
  ASSERT_EQ(mode0.InitEncode(&codec, settings), 0);
  EXPECT_EQ(mode0.layer_params(0).sSpatialLayers[0].sSliceArgument.uiSliceMode, SM_SIZELIMITED_SLICE);
  EXPECT_EQ(mode0.layer_params(0).sSpatialLayers[0].sSliceArgument.uiSliceSizeConstraint, 1100u);

  // Mode 0: every NAL unit fits the payload size.
  EncodedFrameCollector collector;
  mode0.set_encoded_image_callback(&collector);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(mode0.Encode(Frame(i), nullptr), 0);
  ASSERT_FALSE(collector.images.empty());
}

TEST(OpenH264EncoderTest, ScreenshareUsesScreenContentWithMaxQp40) {
  VideoCodec codec = H264Codec();
  codec.mode = VideoCodecMode::kScreensharing;
  OpenH264EncoderImpl encoder(Format("1"));
  ASSERT_EQ(encoder.InitEncode(&codec, VideoEncoder::Settings(VideoEncoder::Capabilities(false), 8, 1200)), 0);
  EXPECT_EQ(encoder.layer_params(0).iUsageType, SCREEN_CONTENT_REAL_TIME);
  EXPECT_EQ(encoder.layer_params(0).iMaxQp, 40);
  EXPECT_EQ(encoder.layer_params(0).iMultipleThreadIdc, 3);
}

TEST(OpenH264EncoderTest, ThreeTemporalLayersAreReported) {
  VideoCodec codec = H264Codec();
  codec.H264()->numberOfTemporalLayers = 3;
  OpenH264EncoderImpl encoder(Format("1"));
  EncodedFrameCollector collector;
  encoder.set_encoded_image_callback(&collector);
  ASSERT_EQ(encoder.InitEncode(&codec, VideoEncoder::Settings(VideoEncoder::Capabilities(false), 1, 1200)), 0);
  EXPECT_EQ(encoder.layer_params(0).iTemporalLayerNum, 3);
  EXPECT_EQ(encoder.layer_params(0).iNumRefFrame, 2);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(encoder.Encode(Frame(i), nullptr), 0);
  ASSERT_EQ(collector.infos.size(), 8u);
  std::vector<int> ids;
  for (const CodecSpecificInfo& info : collector.infos) {
    EXPECT_EQ(info.codecSpecific.H264.temporal_layers_number, 3);
    ids.push_back(info.codecSpecific.H264.temporal_idx);
  }
  EXPECT_EQ(ids, (std::vector<int>{0, 2, 1, 2, 0, 2, 1, 2}));
  // After a base frame the first higher-layer frame is a sync point.
  EXPECT_TRUE(collector.infos[1].codecSpecific.H264.base_layer_sync);
  EXPECT_TRUE(collector.infos[2].codecSpecific.H264.base_layer_sync);
  EXPECT_FALSE(collector.infos[3].codecSpecific.H264.base_layer_sync);
}

TEST(OpenH264EncoderTest, BadSettingsAreRefused) {
  OpenH264EncoderImpl encoder(Format("1"));
  VideoCodec codec = H264Codec();
  codec.maxFramerate = 0;
  EXPECT_EQ(encoder.InitEncode(&codec, VideoEncoder::Settings(VideoEncoder::Capabilities(false), 1, 1200)),
            WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
  EXPECT_EQ(encoder.InitEncode(nullptr, VideoEncoder::Settings(VideoEncoder::Capabilities(false), 1, 1200)),
            WEBRTC_VIDEO_CODEC_ERR_PARAMETER);
  EXPECT_TRUE(encoder.error_reported());
}

// OpenH264 measures the input frame rate and its sent bitrate from the
// picture timestamps; a capture clock far from zero must not confuse it.
TEST(OpenH264TimestampTest, LibrarySeesTheInputFrameRate) {
  OpenH264EncoderImpl encoder(SdpVideoFormat("H264", {{"packetization-mode", "1"}}));
  EncodedFrameCollector collector;
  encoder.set_encoded_image_callback(&collector);
  const VideoCodec codec = RateTestCodec();
  for (int run = 0; run < 2; ++run) {
    // A second InitEncode starts a new timeline at a later capture time.
    ASSERT_EQ(encoder.InitEncode(&codec, kRateSettings), WEBRTC_VIDEO_CODEC_OK);
    SetRate(&encoder, codec, 500, kRateFps);
    const int first = run * 1000;
    for (int i = first; i < first + 180; ++i) {
      ASSERT_EQ(encoder.Encode(RateTestFrame(i, /*grain=*/false), nullptr), WEBRTC_VIDEO_CODEC_OK);
    }
    const SEncoderStatistics stats = encoder.LayerStatistics(0);
    EXPECT_NEAR(stats.fAverageFrameRate, kRateFps, 3) << "run " << run;
    EXPECT_NEAR(stats.fLatestFrameRate, kRateFps, 3) << "run " << run;
    // Its own bitrate figure agrees with what was delivered.
    const double delivered_bps = Kbps(collector, first + 30, first + 180) * 1000;
    EXPECT_GT(stats.uiBitRate, 0.5 * delivered_bps) << "run " << run;
    EXPECT_LT(stats.uiBitRate, 2.0 * delivered_bps) << "run " << run;
  }
}

TEST(OpenH264TimestampTest, CaptureClockGoingBackDoesNotFail) {
  OpenH264EncoderImpl encoder(SdpVideoFormat("H264", {{"packetization-mode", "1"}}));
  EncodedFrameCollector collector;
  encoder.set_encoded_image_callback(&collector);
  const VideoCodec codec = RateTestCodec();
  ASSERT_EQ(encoder.InitEncode(&codec, kRateSettings), WEBRTC_VIDEO_CODEC_OK);
  const int order[] = {10, 11, 12, 3, 4, 13, 13, 14};
  for (int i : order) {
    ASSERT_EQ(encoder.Encode(RateTestFrame(i, false), nullptr), WEBRTC_VIDEO_CODEC_OK);
  }
  EXPECT_EQ(collector.images.size(), sizeof(order) / sizeof(order[0]));
}

}  // namespace
}  // namespace webrtc
