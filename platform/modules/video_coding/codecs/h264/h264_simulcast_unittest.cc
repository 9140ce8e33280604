#include <string>

#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/video_coding/codecs/encoded_frame_collector_for_test.h"
#include "modules/video_coding/codecs/h264/h264_decoder_impl.h"
#include "modules/video_coding/codecs/h264/include/h264.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

VideoCodec TwoLayers() {
  VideoCodec codec;
  codec.codecType = kVideoCodecH264;
  codec.width = 640;
  codec.height = 360;
  codec.maxFramerate = 30;
  codec.startBitrate = 1200;
  codec.maxBitrate = 2000;
  codec.H264()->keyFrameInterval = 60;
  codec.numberOfSimulcastStreams = 2;
  codec.simulcastStream[0] = {320, 180, 30, 1, 400, 300, 100, 0, true};
  codec.simulcastStream[1] = {640, 360, 30, 1, 1500, 1000, 300, 0, true};
  return codec;
}

class H264SimulcastTest : public ::testing::TestWithParam<const char*> {
 protected:
  ~H264SimulcastTest() override { field_trial::InitFieldTrialsFromString(nullptr); }
};

TEST_P(H264SimulcastTest, EveryLayerEncodedAtItsSize) {
  field_trial::InitFieldTrialsFromString(GetParam());
  std::unique_ptr<H264Encoder> encoder =
      H264Encoder::Create(SdpVideoFormat("H264", {{"packetization-mode", "1"}}));
  EncodedFrameCollector collector;
  encoder->RegisterEncodeCompleteCallback(&collector);
  const VideoCodec codec = TwoLayers();
  ASSERT_EQ(encoder->InitEncode(&codec, VideoEncoder::Settings(VideoEncoder::Capabilities(false), 1, 1200)),
            WEBRTC_VIDEO_CODEC_OK);
  for (int i = 0; i < 3; ++i) {
    VideoFrame frame(cricket::TestPatternCapturer::MakeFrame(640, 360, i), kVideoRotation_0, i * 33333);
    ASSERT_EQ(encoder->Encode(frame, nullptr), WEBRTC_VIDEO_CODEC_OK);
  }
  ASSERT_EQ(collector.images.size(), 6u);
  // Each layer decodes on its own at its own size.
  for (int layer = 0; layer < 2; ++layer) {
    H264DecoderImpl decoder;
    DecodedFrameCollector decoded;
    ASSERT_EQ(decoder.InitDecode(nullptr, 1), 0);
    decoder.RegisterDecodeCompleteCallback(&decoded);
    for (const EncodedImage& image : collector.images) {
      if (image.SpatialIndex() != layer) continue;
      EXPECT_EQ(image._encodedWidth, layer == 0 ? 320u : 640u);
      ASSERT_EQ(decoder.Decode(image, false, 0), 0);
    }
    ASSERT_EQ(decoded.frames.size(), 3u);
    EXPECT_EQ(decoded.frames.back().width(), layer == 0 ? 320 : 640);
    EXPECT_EQ(decoded.frames.back().height(), layer == 0 ? 180 : 360);
  }
}

TEST_P(H264SimulcastTest, MismatchedLayersAreRefused) {
  field_trial::InitFieldTrialsFromString(GetParam());
  std::unique_ptr<H264Encoder> encoder = H264Encoder::Create(SdpVideoFormat("H264"));
  VideoCodec codec = TwoLayers();
  codec.simulcastStream[0].width = 300;  // another aspect ratio
  EXPECT_EQ(encoder->InitEncode(&codec, VideoEncoder::Settings(VideoEncoder::Capabilities(false), 1, 1200)),
            WEBRTC_VIDEO_CODEC_ERR_SIMULCAST_PARAMETERS_NOT_SUPPORTED);
}

INSTANTIATE_TEST_SUITE_P(Encoders, H264SimulcastTest,
                         ::testing::Values("", "Zelk-X264/Enabled/"));

}  // namespace
}  // namespace webrtc
