#include "api/video_codecs/video_encoder_software_fallback_wrapper.h"

#include "api/video/i420_buffer.h"
#include "api/video_codecs/scripted_video_codecs_for_test.h"
#include "gtest/gtest.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

const VideoEncoder::Settings kSettings(VideoEncoder::Capabilities(false), 1, 1200);

VideoCodec Vp8Codec(int width, int height) {
  VideoCodec codec;
  codec.codecType = kVideoCodecVP8;
  codec.width = width;
  codec.height = height;
  codec.maxFramerate = 30;
  codec.startBitrate = 300;
  codec.maxBitrate = 1000;
  return codec;
}

VideoFrame Frame() { return VideoFrame(I420Buffer::Create(320, 180), kVideoRotation_0, 0); }

class SoftwareFallbackTest : public ::testing::Test {
 protected:
  SoftwareFallbackTest() {
    auto sw = std::make_unique<ScriptedEncoder>("sw", &journal_);
    auto hw = std::make_unique<ScriptedEncoder>("hw", &journal_);
    sw_ = sw.get();
    hw_ = hw.get();
    wrapper_ = CreateVideoEncoderSoftwareFallbackWrapper(std::move(sw), std::move(hw));
  }
  ~SoftwareFallbackTest() override { field_trial::InitFieldTrialsFromString(nullptr); }

  std::vector<std::string> journal_;
  ScriptedEncoder* sw_;
  ScriptedEncoder* hw_;
  std::unique_ptr<VideoEncoder> wrapper_;
};

TEST_F(SoftwareFallbackTest, UsesHardwareWhenItStarts) {
  VideoCodec codec = Vp8Codec(640, 360);
  EXPECT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), 0);
  EXPECT_EQ(hw_->encode_count, 1);
  EXPECT_EQ(sw_->init_count, 0);
  EXPECT_EQ(wrapper_->GetEncoderInfo().implementation_name, "hw");
}

TEST_F(SoftwareFallbackTest, FallsBackWhenHardwareFailsToStart) {
  hw_->init_result = WEBRTC_VIDEO_CODEC_ERROR;
  VideoCodec codec = Vp8Codec(640, 360);
  EXPECT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), 0);
  EXPECT_EQ(sw_->encode_count, 1);
  EXPECT_EQ(wrapper_->GetEncoderInfo().implementation_name, "sw");
}

TEST_F(SoftwareFallbackTest, SimulcastRefusalIsNotRetriedInSoftware) {
  hw_->init_result = WEBRTC_VIDEO_CODEC_ERR_SIMULCAST_PARAMETERS_NOT_SUPPORTED;
  VideoCodec codec = Vp8Codec(640, 360);
  EXPECT_EQ(wrapper_->InitEncode(&codec, kSettings),
            WEBRTC_VIDEO_CODEC_ERR_SIMULCAST_PARAMETERS_NOT_SUPPORTED);
  EXPECT_EQ(sw_->init_count, 0);
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), WEBRTC_VIDEO_CODEC_ERROR);
}

TEST_F(SoftwareFallbackTest, HardwareAskingForSoftwareSwitchesAndPrimes) {
  VideoCodec codec = Vp8Codec(640, 360);
  ASSERT_EQ(wrapper_->InitEncode(&codec, kSettings), 0);
  EncodedImageCallback* callback = reinterpret_cast<EncodedImageCallback*>(0x1);
  wrapper_->RegisterEncodeCompleteCallback(callback);
  VideoBitrateAllocation allocation;
  allocation.SetBitrate(0, 0, 300000);
  wrapper_->SetRates(VideoEncoder::RateControlParameters(allocation, 30));
  wrapper_->OnRttUpdate(40);
  hw_->encode_result = WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE;
  journal_.clear();
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), 0);
  EXPECT_EQ(journal_, (std::vector<std::string>{"hw:encode", "sw:init", "hw:release",
                                                "sw:callback", "sw:rates", "sw:rtt",
                                                "sw:encode"}));
}

TEST_F(SoftwareFallbackTest, BothFailingReportsError) {
  hw_->init_result = WEBRTC_VIDEO_CODEC_ERROR;
  sw_->init_result = WEBRTC_VIDEO_CODEC_ERR_PARAMETER;
  VideoCodec codec = Vp8Codec(640, 360);
  EXPECT_EQ(wrapper_->InitEncode(&codec, kSettings), WEBRTC_VIDEO_CODEC_ERROR);
  EXPECT_EQ(wrapper_->Encode(Frame(), nullptr), WEBRTC_VIDEO_CODEC_ERROR);
}

TEST_F(SoftwareFallbackTest, AlignmentIsLeastCommonMultiple) {
  hw_->alignment = 4;
  sw_->alignment = 6;
  EXPECT_EQ(wrapper_->GetEncoderInfo().requested_resolution_alignment, 12);
}

TEST(SoftwareFallbackTrialTest, ForcedFallbackForSmallVp8) {
  field_trial::InitFieldTrialsFromString("WebRTC-VP8-Forced-Fallback-Encoder-v2/Enabled-1,76800,20000/");
  auto sw = std::make_unique<ScriptedEncoder>("sw", nullptr);
  auto hw = std::make_unique<ScriptedEncoder>("hw", nullptr);
  ScriptedEncoder* sw_raw = sw.get();
  ScriptedEncoder* hw_raw = hw.get();
  auto wrapper = CreateVideoEncoderSoftwareFallbackWrapper(std::move(sw), std::move(hw));
  VideoCodec small = Vp8Codec(320, 240);
  EXPECT_EQ(wrapper->InitEncode(&small, kSettings), 0);
  EXPECT_EQ(sw_raw->init_count, 1);
  EXPECT_EQ(hw_raw->init_count, 0);
  VideoCodec large = Vp8Codec(640, 480);
  EXPECT_EQ(wrapper->InitEncode(&large, kSettings), 0);
  EXPECT_EQ(hw_raw->init_count, 1);
  EXPECT_EQ(wrapper->GetEncoderInfo().implementation_name, "hw");
  field_trial::InitFieldTrialsFromString(nullptr);
}

}  // namespace
}  // namespace webrtc
