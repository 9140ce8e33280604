/*
 * Tests the preprocessor first on its own, with made-up timestamps, then inside a capture path.
 * The direct tests call GetMuteImageFrame and read its outcome from the returned frame and the two
 * flags. MuteGateTest wires a test camera to a preview render and a muted encoder sink, so the
 * counts and pixels that each side receives can be compared. Solid green pictures serve where
 * pixels are checked, because IsGreen can recognise them after conversion and scaling. The last
 * test runs capture and settings on two threads.
 */
#include "zcore_video_frame_preprocessor.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media/base/fake_video_sink_for_test.h"
#include "media/base/test_pattern_capturer.h"
#include "rtc_base/ref_counted_object.h"
#include "water_mark_manager.h"
#include "zelkcore_video_render.h"

namespace zelk {
namespace {

// Repeated here because the constant in the .cc sits in an unnamed namespace and cannot be reached
// from another translation unit.
constexpr int64_t kNanosPerSecond = 1000000000;

// Opaque pixels of one colour in libyuv ARGB order (B, G, R, A).
std::vector<uint8_t> SolidArgb(int width, int height, uint8_t b, uint8_t g, uint8_t r,
                               uint8_t a = 255) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {b, g, r, a});
  return pixels;
}

// The result points into `pixels` without copying, so the vector must outlive it and must not be
// resized meanwhile.
ZELKCoreImageBuffer ImageOf(const std::vector<uint8_t>& pixels, int width, int height) {
  return ZELKCoreImageBuffer{pixels.data(), static_cast<int32_t>(pixels.size()), width, height};
}

// Pure green converts to about Y 145, U 54, V 34 in limited-range BT.601; the bounds leave room
// for rounding and scaling. The chroma planes have half the resolution, hence x / 2 and y / 2.
// Black fails on luma alone.
bool IsGreen(const webrtc::I420BufferInterface& b, int x, int y) {
  const uint8_t luma = b.DataY()[y * b.StrideY() + x];
  const uint8_t u = b.DataU()[(y / 2) * b.StrideU() + x / 2];
  const uint8_t v = b.DataV()[(y / 2) * b.StrideV() + x / 2];
  return luma > 135 && luma < 155 && u < 70 && v < 60;
}

TEST(ZcoreVideoFramePreprocessorTest, MuteImageValidity) {
  const std::vector<uint8_t> pixels(64, 0);
  struct Case {
    const char* name;
    ZELKCoreImageBuffer image;
    bool valid;
  };
  // Two refused cases have a length that agrees with the product, so only the check on the sides
  // can catch them: 0 x 2 x 4 is 0, and -2 x -2 x 4 is 16.
  const Case cases[] = {
      {"2x2 of 16 bytes", {pixels.data(), 16, 2, 2}, true},
      {"no data", {nullptr, 16, 2, 2}, false},
      {"2x2 of 15 bytes", {pixels.data(), 15, 2, 2}, false},
      {"width 0", {pixels.data(), 0, 0, 2}, false},
      {"negative sides", {pixels.data(), 16, -2, -2}, false},
      // 65536 x 16384 x 4 wraps to 0 in 32 bits; it is not 0 bytes.
      {"huge, length 0", {pixels.data(), 0, 65536, 16384}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidMuteImage(c.image), c.valid);
    ZcoreVideoFramePreprocessor preprocessor;
    EXPECT_EQ(preprocessor.SetMuteImage(&c.image, 10), c.valid);
    bool has_image = false, skip = false;
    // The returned frame is ignored: has_image alone tells whether an image was stored, since it
    // is set before the gate and the conversion.
    preprocessor.GetMuteImageFrame(16, 16, 0, &has_image, &skip);
    EXPECT_EQ(has_image, c.valid);
  }
}

TEST(ZcoreVideoFramePreprocessorTest, RefusedImageKeepsTheOldOneAndNullRemovesIt) {
  ZcoreVideoFramePreprocessor preprocessor;
  const std::vector<uint8_t> green = SolidArgb(4, 4, 0, 255, 0);
  const ZELKCoreImageBuffer image = ImageOf(green, 4, 4);
  ASSERT_TRUE(preprocessor.SetMuteImage(&image, 10));
  const std::vector<uint8_t> short_pixels(15, 0);
  // A 2x2 image needs 16 bytes, so 15 is one short.
  const ZELKCoreImageBuffer bad{short_pixels.data(), 15, 2, 2};
  EXPECT_FALSE(preprocessor.SetMuteImage(&bad, 10));
  bool has_image = false, skip = false;
  auto frame = preprocessor.GetMuteImageFrame(8, 8, 0, &has_image, &skip);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(IsGreen(*frame, 3, 3));

  EXPECT_TRUE(preprocessor.SetMuteImage(nullptr, 10));
  // GetMuteImageFrame only ever sets these flags to true, so they must be cleared before a second
  // call.
  has_image = skip = false;
  EXPECT_FALSE(preprocessor.GetMuteImageFrame(8, 8, kNanosPerSecond, &has_image, &skip));
  EXPECT_FALSE(has_image);
  EXPECT_FALSE(skip);

  ASSERT_TRUE(preprocessor.SetMuteImage(&image, 10));
  preprocessor.Reset();
  EXPECT_FALSE(preprocessor.GetMuteImageFrame(8, 8, 0, &has_image, &skip));
}

// Camera frames at 30 a second for 3 s: the mute image goes out at the
// asked rate held within 5..10.
TEST(ZcoreVideoFramePreprocessorTest, GateHoldsTheRateWithinFiveToTen) {
  struct Case {
    int32_t fps;
    int passes_in_3s;
  };
  // 30 is held to 10 a second, which gives 30 passes in 3 s; 1 and -4 are raised to 5, which gives
  // 15.
  const Case cases[] = {{30, 30}, {10, 30}, {7, 21}, {5, 15}, {1, 15}, {-4, 15}};
  const std::vector<uint8_t> green = SolidArgb(2, 2, 0, 255, 0);
  const ZELKCoreImageBuffer image = ImageOf(green, 2, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    ZcoreVideoFramePreprocessor preprocessor;
    ASSERT_TRUE(preprocessor.SetMuteImage(&image, c.fps));
    int passes = 0;
    for (int k = 0; k < 90; ++k) {
      bool has_image = false, skip = false;
      auto frame =
          preprocessor.GetMuteImageFrame(64, 36, k * kNanosPerSecond / 30, &has_image, &skip);
      EXPECT_TRUE(has_image);
      // With an image set and a valid size, a call yields either a frame or a skip, not both and
      // not neither.
      EXPECT_NE(skip, frame != nullptr);
      passes += frame != nullptr;
    }
    EXPECT_GE(passes, c.passes_in_3s);
    // The extra pass is the first frame, which goes out ahead of the slots. At 10 fps the slots
    // are 50, 150, up to 2950 ms, 30 in all, and the frame at 0 makes 31.
    EXPECT_LE(passes, c.passes_in_3s + 1);
  }
}

TEST(ZcoreVideoFramePreprocessorTest, GateRestartsHalfAnIntervalAfterAPause) {
  ZcoreVideoFramePreprocessor preprocessor;
  const std::vector<uint8_t> green = SolidArgb(2, 2, 0, 255, 0);
  const ZELKCoreImageBuffer image = ImageOf(green, 2, 2);
  ASSERT_TRUE(preprocessor.SetMuteImage(&image, 10));
  const int64_t interval = kNanosPerSecond / 10;
  auto passes = [&](int64_t t) {
    bool has_image = false, skip = false;
    return preprocessor.GetMuteImageFrame(64, 36, t, &has_image, &skip) != nullptr;
  };
  // Every third frame of a 33 ms camera passes.
  std::vector<bool> pattern;
  // Frames fall at 0, 33, 67, 100, 133, 167 and 200 ms. The one at 0 passes and sets the slot to
  // 50; 67 passes and moves it to 150; 167 passes and moves it to 250, so 200 is dropped.
  for (int k = 0; k < 7; ++k) pattern.push_back(passes(k * kNanosPerSecond / 30));
  EXPECT_EQ(pattern, (std::vector<bool>{true, false, true, false, false, true, false}));
  // A second later: the gate starts over at this frame.
  const int64_t t = 6 * kNanosPerSecond / 30 + kNanosPerSecond;
  // t is 1200 ms while the slot still stands at 250, far more than two intervals away, so the gate
  // restarts and the next slot is 1250 ms.
  EXPECT_TRUE(passes(t));
  EXPECT_FALSE(passes(t + interval / 2 - 1));
  EXPECT_TRUE(passes(t + interval / 2));
  // The frame at 1250 ms moved the slot to 1350, so 1300 is too early.
  EXPECT_FALSE(passes(t + interval));
  EXPECT_TRUE(passes(t + interval / 2 + interval));
}

TEST(ZcoreVideoFramePreprocessorTest, ImageIsScaledToTheFrameAndCachedPerSize) {
  ZcoreVideoFramePreprocessor preprocessor;
  const std::vector<uint8_t> green = SolidArgb(320, 240, 0, 255, 0);
  const ZELKCoreImageBuffer image = ImageOf(green, 320, 240);
  ASSERT_TRUE(preprocessor.SetMuteImage(&image, 10));
  int64_t t = 0;
  auto next = [&](int w, int h) {
    bool has_image = false, skip = false;
    // Steps of one full interval at 10 fps let every call through the gate, so a null frame here
    // would mean a failed conversion and not a skip.
    t += kNanosPerSecond / 10;
    return preprocessor.GetMuteImageFrame(w, h, t, &has_image, &skip);
  };
  auto first = next(1280, 720);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width(), 1280);
  EXPECT_EQ(first->height(), 720);
  EXPECT_TRUE(IsGreen(*first, 0, 0));
  // Green in the opposite corner as well shows that the 4:3 image fills the 16:9 frame without
  // bars.
  EXPECT_TRUE(IsGreen(*first, 1279, 719));
  // The same pointer proves that the cached buffer was reused and not rebuilt with equal content.
  EXPECT_EQ(next(1280, 720).get(), first.get());
  // Odd sides round the chroma planes up: 641 x 361 has 321 x 181 chroma samples, and the pixel
  // checked below reads the last of them.
  auto odd = next(641, 361);
  ASSERT_TRUE(odd);
  EXPECT_NE(odd.get(), first.get());
  EXPECT_EQ(odd->width(), 641);
  EXPECT_TRUE(IsGreen(*odd, 640, 360));
  // A new image rebuilds even at the same size.
  ASSERT_TRUE(preprocessor.SetMuteImage(&image, 10));
  // `odd` still holds the old buffer, so its address cannot have been reused and a different
  // pointer does mean a new buffer.
  EXPECT_NE(next(641, 361).get(), odd.get());
}

TEST(ZcoreVideoFramePreprocessorTest, WatermarkGoesToTheStreamOfTheSource) {
  ZcoreVideoFramePreprocessor preprocessor;
  rtc::scoped_refptr<WaterMarkManager> manager = CreateWaterMarkManager();
  const std::vector<uint8_t> logo = SolidArgb(8, 8, 0, 255, 0);
  WaterMarkConfig config;
  config.data = logo.data();
  config.width = config.height = 8;
  config.w = 0.5f;
  // The mark is set on stream 1 only, the number ApplyWaterMark passes for a sub stream; the main
  // stream is 0 and must stay unmarked.
  ASSERT_TRUE(manager->AddWaterMark(1, config, false));
  rtc::scoped_refptr<webrtc::I420Buffer> picture =
      cricket::TestPatternCapturer::MakeFrame(32, 32, 0);
  auto apply = [&](bool sub_stream) {
    webrtc::VideoFrame frame(picture, webrtc::kVideoRotation_0, 0);
    preprocessor.ApplyWaterMark(sub_stream, false, &frame);
    // An untouched frame still carries `picture` itself, so comparing pointers tells whether a
    // mark was drawn.
    return frame.video_frame_buffer();
  };
  EXPECT_EQ(apply(true).get(), picture.get());  // no holder yet
  preprocessor.SetWaterMarkHolder(manager.get());
  EXPECT_EQ(apply(false).get(), picture.get());
  auto marked = apply(true);
  // The mark must land in a new buffer; drawing into the shared `picture` would also change what
  // other holders of it see.
  ASSERT_NE(marked.get(), picture.get());
  EXPECT_TRUE(IsGreen(*marked->GetI420(), 0, 0));
  preprocessor.SetWaterMarkHolder(nullptr);
  EXPECT_EQ(apply(true).get(), picture.get());
}

// The real capture path: a camera source whose broadcaster holds the
// preprocessor, a local preview render and a muted encoder-side sink.
class MuteGateTest : public ::testing::Test {
 protected:
  MuteGateTest()
      : camera_(new rtc::RefCountedObject<cricket::TestPatternCapturer>(640, 360)),
        manager_(CreateWaterMarkManager()),
        preview_render_("me", 0, &preview_view_, true) {
    camera_->SetVideoProcessor(false, &preprocessor_);
    preprocessor_.SetWaterMarkHolder(manager_.get());
    camera_->AddOrUpdateSink(&preview_render_, rtc::VideoSinkWants());
    rtc::VideoSinkWants muted;
    // WebRTC sets black_frames for the sink of a disabled track, so this makes the encoder side
    // count as muted while the preview sink stays live.
    muted.black_frames = true;
    camera_->AddOrUpdateSink(&encoder_, muted);
  }
  ~MuteGateTest() override {
    // camera_ is declared first and so destroyed last; the sinks and the preprocessor it points to
    // must be detached before they go.
    camera_->RemoveSink(&encoder_);
    camera_->RemoveSink(&preview_render_);
    camera_->SetVideoProcessor(false, nullptr);
  }

  // `count` camera frames 33 ms apart from `start_us`.
  void Capture(int count, int64_t start_us = 0) {
    for (int k = 0; k < count; ++k) camera_->CaptureFrame(start_us + k * 33333);
  }

  rtc::scoped_refptr<cricket::TestPatternCapturer> camera_;
  ZcoreVideoFramePreprocessor preprocessor_;
  rtc::scoped_refptr<WaterMarkManager> manager_;
  cricket::FakeVideoSinkForTest preview_view_;
  // Declared after preview_view_, whose address it is given, so it is destroyed before that view.
  ZcoreVideoRender preview_render_;
  cricket::FakeVideoSinkForTest encoder_;
};

TEST_F(MuteGateTest, PreviewKeepsTheCameraWhileTheEncoderGetsTheMuteImage) {
  const std::vector<uint8_t> green = SolidArgb(320, 240, 0, 255, 0);
  const ZELKCoreImageBuffer image = ImageOf(green, 320, 240);
  // The asked 30 is held to 10 a second; the 90 frames span just under 3 s, hence 30 or 31 at the
  // encoder.
  ASSERT_TRUE(preprocessor_.SetMuteImage(&image, 30));
  Capture(90);
  EXPECT_EQ(preview_view_.frames, 90);
  EXPECT_GE(encoder_.frames, 30);
  EXPECT_LE(encoder_.frames, 31);
  // The preview shows the live pattern: its last frame is the camera's
  // picture number 89, not the mute image.
  const webrtc::I420BufferInterface* live =
      preview_view_.last_frame->video_frame_buffer()->GetI420();
  ASSERT_TRUE(live);
  rtc::scoped_refptr<webrtc::I420Buffer> expected =
      cricket::TestPatternCapturer::MakeFrame(640, 360, 89);
  // Compares the whole luma plane in one run, which relies on both strides being equal to the
  // width of 640.
  EXPECT_EQ(0, std::memcmp(live->DataY(), expected->DataY(), 640 * 360));
  const webrtc::I420BufferInterface* sent = encoder_.last_frame->video_frame_buffer()->GetI420();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->width(), 640);
  EXPECT_EQ(sent->height(), 360);
  EXPECT_TRUE(IsGreen(*sent, 320, 180));

  // Without a mute image the encoder gets black, every frame.
  ASSERT_TRUE(preprocessor_.SetMuteImage(nullptr, 0));
  const int before = encoder_.frames;
  // Starts at 4 s, past the first batch's end near 2.97 s, so the timestamps keep rising.
  Capture(3, 4000000);
  EXPECT_EQ(encoder_.frames, before + 3);
  EXPECT_EQ(encoder_.last_frame->video_frame_buffer()->GetI420()->DataY()[0], 0);
}

TEST_F(MuteGateTest, PreviewShowsTheWatermarkOnlyWhenAskedTo) {
  // Not muted now: the encoder sink takes live frames.
  camera_->AddOrUpdateSink(&encoder_, rtc::VideoSinkWants());
  const std::vector<uint8_t> logo = SolidArgb(64, 32, 0, 255, 0);
  WaterMarkConfig config;
  config.data = logo.data();
  config.width = 64;
  config.height = 32;
  config.w = 0.1f;
  // The encoder must show the mark in both rounds; only the preview follows the flag.
  for (bool preview_flag : {false, true}) {
    SCOPED_TRACE(preview_flag);
    ASSERT_TRUE(manager_->AddWaterMark(0, config, preview_flag));
    Capture(1);
    EXPECT_TRUE(IsGreen(*encoder_.last_frame->video_frame_buffer()->GetI420(), 10, 10));
    EXPECT_EQ(IsGreen(*preview_view_.last_frame->video_frame_buffer()->GetI420(), 10, 10),
              preview_flag);
  }
}

// Frames on a capture thread while the engine thread changes every setting
// they pass through: the locks keep each frame whole (ThreadSanitizer stage).
TEST_F(MuteGateTest, SettingsChangeWhileFramesFlow) {
  // Runs on the capture thread while the test thread swaps it in and out, so the counter is
  // atomic. Reading the last byte touches the far end of the frame's data, where a buffer that is
  // too short or already freed would show under a sanitizer.
  class CountingCallback : public ZELKCoreVideoRenderCallback {
   public:
    void OnRenderVideoFrame(const char*, int32_t, const ZELKCoreVideoFrame& frame) override {
      ++calls;
      last_byte = frame.data ? frame.data[frame.length - 1] : 0;
    }
    std::atomic<int> calls{0};
    uint8_t last_byte = 0;
  } callback;
  const std::vector<uint8_t> green = SolidArgb(32, 18, 0, 255, 0);
  const ZELKCoreImageBuffer image = ImageOf(green, 32, 18);
  const std::vector<uint8_t> logo = SolidArgb(16, 16, 255, 0, 0, 200);
  WaterMarkConfig config;
  config.data = logo.data();
  config.width = config.height = 16;
  constexpr int kFrames = 300;
  std::thread capture([&] {
    for (int k = 0; k < kFrames; ++k) camera_->CaptureFrame(k * 10000);
  });
  for (int k = 0; k < kFrames; ++k) {
    // Every third step removes the image, and the rate cycles through 5 to 10, so the muted
    // encoder sink meets both the image and the black path.
    preprocessor_.SetMuteImage(k % 3 ? &image : nullptr, 5 + k % 6);
    config.x = (k % 10) / 10.0f;
    config.w = 0.05f + (k % 7) / 10.0f;
    // In each group of four steps the mark is set three times, with the preview flag on, off and
    // on, and then removed.
    if (k % 4 == 3) {
      manager_->RemoveWaterMark(0);
    } else {
      manager_->AddWaterMark(0, config, k % 2 == 0);
    }
    preview_render_.SetRenderCallback({k % 2 ? 1 : 5, k % 5 ? &callback : nullptr});
    if (k % 50 == 0) preview_render_.ClearBuffer();
  }
  capture.join();
  // Read only after the join, which orders the plain counter. The preview must get every frame
  // whatever the settings were; how many the encoder got depends on the interleaving and is not
  // checked.
  EXPECT_EQ(preview_view_.frames, kFrames);
  // Only an upper bound holds, because frames that arrive while the callback is null are not
  // counted.
  EXPECT_LE(callback.calls.load(), kFrames);
}

}  // namespace
}  // namespace zelk
