#include "api/video_codecs/video_encoder_hardware_fallback_wrapper.h"

#include "api/video/i420_buffer.h"
#include "api/video_codecs/scripted_video_codecs_for_test.h"
#include "gtest/gtest.h"

namespace webrtc {
namespace {

using State = VideoEncoderHardwareFallbackWrapper::EncoderState;

const VideoEncoder::Settings kSettings(VideoEncoder::Capabilities(false), 1, 1200);

VideoCodec H264Codec(bool force_hardware = false) {
  VideoCodec codec;
  codec.codecType = kVideoCodecH264;
  codec.width = 320;
  codec.height = 180;
  codec.maxFramerate = 30;
  codec.bForceHardEncoder = force_hardware;
  return codec;
}

VideoFrame Frame() { return VideoFrame(I420Buffer::Create(320, 180), kVideoRotation_0, 0); }

class HardwareFallbackTest : public ::testing::Test {
 protected:
  HardwareFallbackTest() {
    auto sw = std::make_unique<ScriptedEncoder>("sw", &journal_);
    auto hw = std::make_unique<ScriptedEncoder>("hw", &journal_);
    sw_ = sw.get();
    hw_ = hw.get();
    wrapper_ = std::make_unique<VideoEncoderHardwareFallbackWrapper>(std::move(sw), std::move(hw));
  }

  std::vector<std::string> journal_;
  ScriptedEncoder* sw_;
  ScriptedEncoder* hw_;
  std::unique_ptr<VideoEncoderHardwareFallbackWrapper> wrapper_;
};

TEST_F(HardwareFallbackTest, StartsOnSoftware) {
  VideoCodec codec = H264Codec();
  EXPECT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
  EXPECT_EQ(wrapper_->encoder_state(), State::kMainEncoderUsed);
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), 0);
  EXPECT_EQ(sw_->encode_count, 1);
  EXPECT_EQ(hw_->init_count, 0);
  EXPECT_EQ(wrapper_->GetEncoderInfo().implementation_name, "sw");
}

TEST_F(HardwareFallbackTest, FailingSoftwareIsNotReplacedAtInit) {
  sw_->init_result = WEBRTC_VIDEO_CODEC_ERROR;
  VideoCodec codec = H264Codec();
  EXPECT_EQ(wrapper_->InitEncode(&codec, kSettings), WEBRTC_VIDEO_CODEC_ERROR);
  EXPECT_EQ(wrapper_->encoder_state(), State::kUninitialized);
  EXPECT_EQ(hw_->init_count, 0);
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), WEBRTC_VIDEO_CODEC_ERROR);
}

TEST_F(HardwareFallbackTest, ForcedHardwareAtInit) {
  VideoCodec codec = H264Codec(/*force_hardware=*/true);
  EXPECT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
  EXPECT_EQ(wrapper_->encoder_state(), State::kForcedFallback);
  EXPECT_EQ(wrapper_->fallback_count(), 1u);
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), 0);
  EXPECT_EQ(hw_->encode_count, 1);
  hw_->init_result = WEBRTC_VIDEO_CODEC_ERROR;
  EXPECT_EQ(wrapper_->InitEncode(&codec, kSettings), WEBRTC_VIDEO_CODEC_ERROR);
  EXPECT_EQ(wrapper_->encoder_state(), State::kUninitialized);
}

TEST_F(HardwareFallbackTest, OveruseSwitchesOnceAndHardwareFailureStaysOnSoftware) {
  VideoCodec codec = H264Codec();
  ASSERT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
  wrapper_->SetUsageState(3);
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), 0);
  EXPECT_EQ(wrapper_->encoder_state(), State::kFallbackDueToFailure);
  EXPECT_EQ(hw_->encode_count, 1);

  hw_->encode_result = WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE;
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), 0);
  EXPECT_EQ(wrapper_->encoder_state(), State::kMainEncoderUsed);
  const int sw_encodes = sw_->encode_count;
  // Still overused, but hardware has failed once: stay on software.
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), 0);
  EXPECT_EQ(sw_->encode_count, sw_encodes + 1);
  EXPECT_EQ(hw_->init_count, 1);
}

TEST_F(HardwareFallbackTest, FailedSoftwareRestartReturnsFallbackCode) {
  VideoCodec codec = H264Codec(true);
  ASSERT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
  hw_->encode_result = WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE;
  sw_->init_result = WEBRTC_VIDEO_CODEC_ERROR;
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE);
}

TEST_F(HardwareFallbackTest, ThirdHardwareStartupMakesNextInitGoStraightToHardware) {
  VideoCodec codec = H264Codec();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
    EXPECT_EQ(wrapper_->encoder_state(), State::kMainEncoderUsed) << round;
    wrapper_->SetUsageState(3);
    ASSERT_EQ(wrapper_->Encode(Frame(), nullptr), 0);
    wrapper_->SetUsageState(0);
    ASSERT_EQ(wrapper_->Release(), 0);
  }
  EXPECT_EQ(wrapper_->fallback_count(), 3u);
  ASSERT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
  EXPECT_EQ(wrapper_->encoder_state(), State::kForcedFallback);
  EXPECT_EQ(wrapper_->fallback_count(), 4u);
}

TEST_F(HardwareFallbackTest, ForcedCountStopsGrowingAboveThree) {
  VideoCodec codec = H264Codec(true);
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
    wrapper_->Release();
  }
  EXPECT_EQ(wrapper_->fallback_count(), 4u);
}

TEST_F(HardwareFallbackTest, PrimesInOrder) {
  VideoCodec codec = H264Codec();
  ASSERT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
  struct NullCallback : EncodedImageCallback {
    Result OnEncodedImage(const EncodedImage&, const CodecSpecificInfo*) override {
      return Result(Result::OK);
    }
  } callback;
  wrapper_->RegisterEncodeCompleteCallback(&callback);
  VideoBitrateAllocation allocation;
  allocation.SetBitrate(0, 0, 300000);
  wrapper_->SetRates(VideoEncoder::RateControlParameters(allocation, 30));
  wrapper_->OnPacketLossRateUpdate(0.1f);
  wrapper_->OnRttUpdate(50);
  wrapper_->SetUsageState(3);
  journal_.clear();
  ASSERT_EQ(wrapper_->Encode(Frame(), nullptr), 0);
  EXPECT_EQ(journal_, (std::vector<std::string>{"hw:init", "sw:release", "hw:callback",
                                                "hw:rates", "hw:rtt", "hw:loss", "hw:encode"}));
}

TEST_F(HardwareFallbackTest, InfoMergesAlignmentAndKeepsMainScaling) {
  sw_->alignment = 2;
  hw_->alignment = 16;
  VideoCodec codec = H264Codec(true);
  ASSERT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
  VideoEncoder::EncoderInfo info = wrapper_->GetEncoderInfo();
  EXPECT_EQ(info.implementation_name, "hw");
  EXPECT_EQ(info.requested_resolution_alignment, 16);
}

TEST_F(HardwareFallbackTest, ReleaseKeepsCountAndUninitializes) {
  VideoCodec codec = H264Codec(true);
  ASSERT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
  EXPECT_EQ(wrapper_->Release(), 0);
  EXPECT_EQ(wrapper_->encoder_state(), State::kUninitialized);
  EXPECT_EQ(wrapper_->Release(), 0);
  EXPECT_EQ(wrapper_->fallback_count(), 1u);
}

}  // namespace
}  // namespace webrtc
