#include "api/video_codecs/video_decoder_software_fallback_wrapper.h"

#include <string>

#include "api/video_codecs/scripted_video_codecs_for_test.h"
#include "gtest/gtest.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace webrtc {
namespace {

struct Fixture {
  Fixture() {
    auto sw_owned = std::make_unique<ScriptedDecoder>("sw");
    auto hw_owned = std::make_unique<ScriptedDecoder>("hw");
    sw = sw_owned.get();
    hw = hw_owned.get();
    wrapper = CreateVideoDecoderSoftwareFallbackWrapper(std::move(sw_owned), std::move(hw_owned));
  }
  ScriptedDecoder* sw;
  ScriptedDecoder* hw;
  std::unique_ptr<VideoDecoder> wrapper;
};

EncodedImage Image(VideoFrameType type) {
  EncodedImage image;
  image._frameType = type;
  return image;
}

TEST(DecoderFallbackTest, HardwareDecodesWhileItWorks) {
  Fixture f;
  VideoCodec codec;
  ASSERT_EQ(f.wrapper->InitDecode(&codec, 1), 0);
  EXPECT_EQ(f.wrapper->Decode(Image(VideoFrameType::kVideoFrameKey), false, 0), 0);
  EXPECT_EQ(f.hw->decode_count, 1);
  EXPECT_STREQ(f.wrapper->ImplementationName(), "hw");
}

TEST(DecoderFallbackTest, FailedStartUsesSoftware) {
  Fixture f;
  f.hw->init_result = WEBRTC_VIDEO_CODEC_ERROR;
  VideoCodec codec;
  ASSERT_EQ(f.wrapper->InitDecode(&codec, 1), 0);
  EXPECT_EQ(f.wrapper->Decode(Image(VideoFrameType::kVideoFrameKey), false, 0), 0);
  EXPECT_EQ(f.sw->decode_count, 1);
  EXPECT_EQ(std::string(f.wrapper->ImplementationName()), "sw (fallback from: hw)");
}

TEST(DecoderFallbackTest, FallbackOnDeltaWaitsForKeyFrame) {
  Fixture f;
  VideoCodec codec;
  ASSERT_EQ(f.wrapper->InitDecode(&codec, 1), 0);
  struct NullCallback : DecodedImageCallback {
    int32_t Decoded(VideoFrame&) override { return 0; }
  } callback;
  f.wrapper->RegisterDecodeCompleteCallback(&callback);
  f.hw->decode_result = WEBRTC_VIDEO_CODEC_FALLBACK_SOFTWARE;
  EXPECT_EQ(f.wrapper->Decode(Image(VideoFrameType::kVideoFrameDelta), false, 0),
            WEBRTC_VIDEO_CODEC_ERROR);
  EXPECT_EQ(f.sw->decode_count, 0);
  EXPECT_EQ(f.hw->release_count, 1);
  EXPECT_EQ(f.sw->callback_count, 1);
  EXPECT_EQ(f.wrapper->Decode(Image(VideoFrameType::kVideoFrameKey), false, 0), 0);
  EXPECT_EQ(f.sw->decode_count, 1);
}

TEST(DecoderFallbackTest, UninitializedRefusesToDecode) {
  Fixture f;
  EXPECT_EQ(f.wrapper->Decode(Image(VideoFrameType::kVideoFrameKey), false, 0),
            WEBRTC_VIDEO_CODEC_UNINITIALIZED);
}

}  // namespace
}  // namespace webrtc
