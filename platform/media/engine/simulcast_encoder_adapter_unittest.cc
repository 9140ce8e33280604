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
#include "system_wrappers/include/field_trial.h"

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

// Records what one layer's encoder is asked; encodes nothing.
struct LayerLog {
  int encodes = 0;
  int keys = 0;
  double fps = 0;
  int usage_state = -1;
};

class RecordingEncoder : public VideoEncoder {
 public:
  RecordingEncoder(LayerLog* log, int qp_low) : log_(log), qp_low_(qp_low) {}
  int32_t InitEncode(const VideoCodec*, const Settings&) override { return WEBRTC_VIDEO_CODEC_OK; }
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback*) override {
    return WEBRTC_VIDEO_CODEC_OK;
  }
  int32_t Release() override { return WEBRTC_VIDEO_CODEC_OK; }
  int32_t Encode(const VideoFrame&, const std::vector<VideoFrameType>* types) override {
    ++log_->encodes;
    if (types && !types->empty() && (*types)[0] == VideoFrameType::kVideoFrameKey) ++log_->keys;
    return WEBRTC_VIDEO_CODEC_OK;
  }
  void SetRates(const RateControlParameters& parameters) override {
    log_->fps = parameters.framerate_fps;
  }
  EncoderInfo GetEncoderInfo() const override {
    EncoderInfo info;
    info.scaling_settings = ScalingSettings(qp_low_, qp_low_ + 10, 1000 + qp_low_);
    return info;
  }
  void SetUsageState(int state) override { log_->usage_state = state; }

 private:
  LayerLog* const log_;
  const int qp_low_;
};

class RecordingFactory : public VideoEncoderFactory {
 public:
  std::vector<SdpVideoFormat> GetSupportedFormats() const override {
    return {SdpVideoFormat("VP8")};
  }
  std::unique_ptr<VideoEncoder> CreateVideoEncoder(const SdpVideoFormat&) override {
    logs.push_back(std::make_unique<LayerLog>());
    return std::make_unique<RecordingEncoder>(logs.back().get(),
                                              static_cast<int>(logs.size()) * 10);
  }
  std::vector<std::unique_ptr<LayerLog>> logs;
};

class ScopedTrials {
 public:
  explicit ScopedTrials(const char* trials) { field_trial::InitFieldTrialsFromString(trials); }
  ~ScopedTrials() { field_trial::InitFieldTrialsFromString(nullptr); }
};

// After the first second, the lowest of three layers is encoded every
// fourth frame, the middle every second, the top every frame; a key-frame
// request reaches all three.
TEST(SimulcastFramerateControlTest, ThreeLayerPattern) {
  RecordingFactory factory;
  SimulcastEncoderAdapter adapter(&factory, SdpVideoFormat("VP8"));
  EXPECT_TRUE(adapter.framerate_control());
  EncodedFrameCollector collector;
  adapter.RegisterEncodeCompleteCallback(&collector);
  const VideoCodec codec = ThreeLayerVp8();
  ASSERT_EQ(adapter.InitEncode(&codec, EncoderSettings()), WEBRTC_VIDEO_CODEC_OK);
  ASSERT_EQ(factory.logs.size(), 3u);
  adapter.SetRates(VideoEncoder::RateControlParameters(Rates({100, 300, 600}), 30.0));
  EXPECT_DOUBLE_EQ(factory.logs[0]->fps, 7.5);
  EXPECT_DOUBLE_EQ(factory.logs[1]->fps, 15.0);
  EXPECT_DOUBLE_EQ(factory.logs[2]->fps, 30.0);
  const VideoFrame frame = Frame(0);
  for (int i = 0; i < 30; ++i)
    ASSERT_EQ(adapter.Encode(frame, nullptr), WEBRTC_VIDEO_CODEC_OK);
  for (const auto& log : factory.logs)
    EXPECT_EQ(log->encodes, 30);
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(adapter.Encode(frame, nullptr), WEBRTC_VIDEO_CODEC_OK);
  EXPECT_EQ(factory.logs[0]->encodes, 30 + 10);
  EXPECT_EQ(factory.logs[1]->encodes, 30 + 20);
  EXPECT_EQ(factory.logs[2]->encodes, 30 + 40);
  const std::vector<VideoFrameType> key = {VideoFrameType::kVideoFrameKey};
  // Frame 71: not the lowest layer's turn, but a key frame.
  ASSERT_EQ(adapter.Encode(frame, &key), WEBRTC_VIDEO_CODEC_OK);
  EXPECT_EQ(factory.logs[0]->encodes, 41);
  EXPECT_EQ(factory.logs[1]->encodes, 51);
  EXPECT_EQ(factory.logs[2]->encodes, 71);
}

TEST(SimulcastFramerateControlTest, TrialTurnsItOff) {
  struct Case {
    const char* trials;
    bool on;
  };
  const Case cases[] = {{"", true},
                        {"Mirel-SimulcastFramerateControl/Disabled/", false},
                        {"Mirel-SimulcastFramerateControl/Enabled/", true},
                        {"Mirel-SimulcastFramerateControl/whatever/", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trials);
    ScopedTrials trials(c.trials);
    RecordingFactory factory;
    SimulcastEncoderAdapter adapter(&factory, SdpVideoFormat("VP8"));
    EXPECT_EQ(adapter.framerate_control(), c.on);
    EncodedFrameCollector collector;
    adapter.RegisterEncodeCompleteCallback(&collector);
    const VideoCodec codec = ThreeLayerVp8();
    ASSERT_EQ(adapter.InitEncode(&codec, EncoderSettings()), WEBRTC_VIDEO_CODEC_OK);
    adapter.SetRates(VideoEncoder::RateControlParameters(Rates({100, 300, 600}), 30.0));
    EXPECT_DOUBLE_EQ(factory.logs[0]->fps, c.on ? 7.5 : 30.0);
    for (int i = 0; i < 60; ++i)
      ASSERT_EQ(adapter.Encode(Frame(0), nullptr), WEBRTC_VIDEO_CODEC_OK);
    EXPECT_EQ(factory.logs[0]->encodes, c.on ? 30 + 8 : 60);
  }
}

TEST(SimulcastAdapterScalingTest, FirstEncodersSettingsUnderCustomAdaptation) {
  struct Case {
    const char* trials;
    bool first_encoders;
  };
  const Case cases[] = {
      {"", false},
      {"Zelk-CustomizeVideoAdaption/Enabled/", true},
      {"Zelk-CustomizeVideoAdaption/Enabled/Zelk-UserControlVideoAdaption/Disabled/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trials);
    ScopedTrials trials(c.trials);
    RecordingFactory factory;
    SimulcastEncoderAdapter adapter(&factory, SdpVideoFormat("VP8"));
    const VideoCodec codec = ThreeLayerVp8();
    ASSERT_EQ(adapter.InitEncode(&codec, EncoderSettings()), WEBRTC_VIDEO_CODEC_OK);
    const VideoEncoder::ScalingSettings scaling = adapter.GetEncoderInfo().scaling_settings;
    EXPECT_EQ(scaling.thresholds.has_value(), c.first_encoders);
    if (c.first_encoders) {
      EXPECT_EQ(scaling.thresholds->low, 10);
      EXPECT_EQ(scaling.min_pixels_per_frame, 1010);
    }
  }
}

// The usage state is kept for the adaptation; the layers' encoders are
// not switched by it.
TEST(SimulcastAdapterScalingTest, UsageStateIsStoredOnly) {
  RecordingFactory factory;
  SimulcastEncoderAdapter adapter(&factory, SdpVideoFormat("VP8"));
  adapter.SetUsageState(3);
  const VideoCodec codec = ThreeLayerVp8();
  ASSERT_EQ(adapter.InitEncode(&codec, EncoderSettings()), WEBRTC_VIDEO_CODEC_OK);
  adapter.SetUsageState(4);
  EXPECT_EQ(adapter.usage_state(), 4);
  for (const auto& log : factory.logs)
    EXPECT_EQ(log->usage_state, -1);
}

}  // namespace
}  // namespace webrtc
