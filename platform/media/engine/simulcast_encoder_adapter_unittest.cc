#include "media/engine/simulcast_encoder_adapter.h"

#include <map>
#include <memory>
#include <vector>

#include "api/video/i420_buffer.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/video_coding/codecs/encoded_frame_collector_for_test.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace webrtc {
namespace {

VideoCodec ThreeLayerVp8() {
  VideoCodec codec;
  codec.codecType = kVideoCodecVP8;
  codec.width = 640;
  codec.height = 360;
  codec.maxFramerate = 30;
  codec.startBitrate = 1000;
  codec.minBitrate = 30;
  codec.maxBitrate = 1500;
  codec.numberOfSimulcastStreams = 3;
  const int widths[] = {160, 320, 640};
  const unsigned maxes[] = {150, 400, 900};
  for (int i = 0; i < 3; ++i) {
    SimulcastStream& s = codec.simulcastStream[i];
    s.width = widths[i];
    s.height = widths[i] * 9 / 16;
    s.maxFramerate = 30;
    s.minBitrate = 30;
    s.targetBitrate = maxes[i] * 3 / 4;
    s.maxBitrate = maxes[i];
    s.qpMax = 56;
  }
  return codec;
}

VideoEncoder::Settings EncoderSettings() {
  return VideoEncoder::Settings(VideoEncoder::Capabilities(false), 1, 1200);
}

VideoFrame Frame(int index) {
  return VideoFrame::Builder()
      .set_video_frame_buffer(cricket::TestPatternCapturer::MakeFrame(640, 360, index))
      .set_timestamp_rtp(static_cast<uint32_t>(3000 * (index + 1)))
      .set_timestamp_us(33333 * (index + 1))
      .build();
}

VideoBitrateAllocation Rates(std::vector<uint32_t> kbps) {
  VideoBitrateAllocation a;
  for (size_t i = 0; i < kbps.size(); ++i)
    if (kbps[i]) a.SetBitrate(i, 0, kbps[i] * 1000);
  return a;
}

class SimulcastEncoderAdapterTest : public ::testing::Test {
 protected:
  SimulcastEncoderAdapterTest()
      : factory_(CreateBuiltinVideoEncoderFactory()),
        adapter_(factory_.get(), SdpVideoFormat("VP8")) {
    adapter_.RegisterEncodeCompleteCallback(&collector_);
  }
  std::map<int, int> FramesPerLayer() const {
    std::map<int, int> out;
    for (const EncodedImage& image : collector_.images) ++out[image.SpatialIndex().value_or(-1)];
    return out;
  }
  std::unique_ptr<VideoEncoderFactory> factory_;
  SimulcastEncoderAdapter adapter_;
  EncodedFrameCollector collector_;
};

TEST_F(SimulcastEncoderAdapterTest, EmitsEveryLayerAtItsSize) {
  const VideoCodec codec = ThreeLayerVp8();
  ASSERT_EQ(WEBRTC_VIDEO_CODEC_OK, adapter_.InitEncode(&codec, EncoderSettings()));
  EXPECT_EQ(3u, adapter_.NumberOfStreamsForTesting());
  adapter_.SetRates(VideoEncoder::RateControlParameters(Rates({150, 400, 900}), 30));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(WEBRTC_VIDEO_CODEC_OK, adapter_.Encode(Frame(i), nullptr));

  EXPECT_EQ((std::map<int, int>{{0, 5}, {1, 5}, {2, 5}}), FramesPerLayer());
  for (const EncodedImage& image : collector_.images) {
    const int layer = *image.SpatialIndex();
    EXPECT_EQ(static_cast<uint32_t>(codec.simulcastStream[layer].width), image._encodedWidth);
    EXPECT_EQ(static_cast<uint32_t>(codec.simulcastStream[layer].height), image._encodedHeight);
  }
  // Each layer starts with a key frame.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(VideoFrameType::kVideoFrameKey, collector_.images[i]._frameType);
  EXPECT_NE(std::string::npos,
            adapter_.GetEncoderInfo().implementation_name.find("SimulcastEncoderAdapter"));
}

TEST_F(SimulcastEncoderAdapterTest, ZeroRatePausesALayerAndResumesWithKeyFrame) {
  const VideoCodec codec = ThreeLayerVp8();
  ASSERT_EQ(WEBRTC_VIDEO_CODEC_OK, adapter_.InitEncode(&codec, EncoderSettings()));
  adapter_.SetRates(VideoEncoder::RateControlParameters(Rates({150, 400, 0}), 30));
  EXPECT_TRUE(adapter_.StreamPausedForTesting(2));
  for (int i = 0; i < 3; ++i) adapter_.Encode(Frame(i), nullptr);
  EXPECT_EQ(0, FramesPerLayer()[2]);

  adapter_.SetRates(VideoEncoder::RateControlParameters(Rates({150, 400, 900}), 30));
  collector_.images.clear();
  adapter_.Encode(Frame(3), nullptr);
  bool top_key = false;
  for (const EncodedImage& image : collector_.images)
    if (image.SpatialIndex() == 2) top_key = image._frameType == VideoFrameType::kVideoFrameKey;
  EXPECT_TRUE(top_key);
}

TEST_F(SimulcastEncoderAdapterTest, KeyFrameRequestPerLayer) {
  const VideoCodec codec = ThreeLayerVp8();
  ASSERT_EQ(WEBRTC_VIDEO_CODEC_OK, adapter_.InitEncode(&codec, EncoderSettings()));
  adapter_.SetRates(VideoEncoder::RateControlParameters(Rates({150, 400, 900}), 30));
  adapter_.Encode(Frame(0), nullptr);
  collector_.images.clear();
  const std::vector<VideoFrameType> types = {VideoFrameType::kVideoFrameDelta,
                                             VideoFrameType::kVideoFrameKey,
                                             VideoFrameType::kVideoFrameDelta};
  adapter_.Encode(Frame(1), &types);
  ASSERT_EQ(3u, collector_.images.size());
  for (const EncodedImage& image : collector_.images) {
    EXPECT_EQ(image.SpatialIndex() == 1 ? VideoFrameType::kVideoFrameKey
                                        : VideoFrameType::kVideoFrameDelta,
              image._frameType)
        << "layer " << *image.SpatialIndex();
  }
}

TEST_F(SimulcastEncoderAdapterTest, SingleStreamPassesThrough) {
  VideoCodec codec = ThreeLayerVp8();
  codec.numberOfSimulcastStreams = 1;
  codec.simulcastStream[0] = codec.simulcastStream[2];
  ASSERT_EQ(WEBRTC_VIDEO_CODEC_OK, adapter_.InitEncode(&codec, EncoderSettings()));
  adapter_.SetRates(VideoEncoder::RateControlParameters(Rates({900}), 30));
  adapter_.Encode(Frame(0), nullptr);
  ASSERT_EQ(1u, collector_.images.size());
  // Nothing of the adapter's own is added to a single stream.
  EXPECT_EQ(0, collector_.images[0].SpatialIndex().value_or(0));
  EXPECT_EQ(640u, collector_.images[0]._encodedWidth);
}

TEST_F(SimulcastEncoderAdapterTest, BadSettingsAreRefusedTable) {
  struct Case {
    const char* what;
    void (*edit)(VideoCodec*);
    bool null_codec;
  };
  const Case cases[] = {
      {"no settings", [](VideoCodec*) {}, true},
      {"zero width", [](VideoCodec* c) { c->width = 0; }, false},
      {"layer without size", [](VideoCodec* c) { c->simulcastStream[1].height = 0; }, false},
      {"too many layers", [](VideoCodec* c) { c->numberOfSimulcastStreams = 9; }, false},
  };
  for (const Case& c : cases) {
    VideoCodec codec = ThreeLayerVp8();
    c.edit(&codec);
    EXPECT_EQ(WEBRTC_VIDEO_CODEC_ERR_PARAMETER,
              adapter_.InitEncode(c.null_codec ? nullptr : &codec, EncoderSettings()))
        << c.what;
    EXPECT_EQ(0u, adapter_.NumberOfStreamsForTesting()) << c.what;
    EXPECT_EQ(WEBRTC_VIDEO_CODEC_UNINITIALIZED, adapter_.Encode(Frame(0), nullptr)) << c.what;
    adapter_.SetRates(VideoEncoder::RateControlParameters(Rates({100}), 30));  // no crash
  }
}

}  // namespace
}  // namespace webrtc
