/*
 * Pushes synthetic frames through the manager, and in one test straight into a capture, then
 * inspects what a fake sink received. Delivery is synchronous, so frame counts are checked right
 * after each call without waiting. Refused frames are recognised by an unchanged count and the
 * logged error text, or by the return value when the capture is called directly. The last test
 * covers how entries are added, looked up, removed and cleared.
 */
#include "sdk/zcore_custom/mrl_custom_video_capture_mgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "media/base/fake_video_sink_for_test.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"

namespace zelk {
namespace {

// Keeps the error lines written while it lives.
class ErrorLines : public rtc::LogSink {
 public:
  ErrorLines() { rtc::LogMessage::AddLogToStream(this, rtc::LS_ERROR); }
  // The logger holds a plain pointer to this sink, so it has to be unregistered before the object
  // goes.
  ~ErrorLines() override { rtc::LogMessage::RemoveLogToStream(this); }
  using rtc::LogSink::OnLogMessage;
  void OnLogMessage(const std::string& msg) override {
    std::lock_guard<std::mutex> lock(mu_);
    // Messages are joined into one string, so Has finds a text anywhere in what was logged.
    lines_ += msg;
  }
  bool Has(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    return lines_.find(text) != std::string::npos;
  }

 private:
  std::mutex mu_;
  std::string lines_;
};

// One table row. The output size is compared only for delivered frames, the error text only for
// refused ones.
struct CaptureCase {
  const char* name;
  int32_t format;
  int32_t rotation;
  int32_t width;
  int32_t height;
  int64_t length;  // -1: the exact size of the layout
  int64_t timestamp_ms;
  bool delivered;
  int32_t out_width;
  int32_t out_height;
  const char* error;
};

// Chroma sides round up for odd sizes: 33x17 takes 561 bytes of Y plus 2 * 17 * 9 = 306 of chroma,
// 867 in all. BGRA takes 4 bytes per pixel.
size_t LayoutBytes(int32_t format, int32_t w, int32_t h) {
  if (format == 3) return static_cast<size_t>(4) * w * h;
  return static_cast<size_t>(w) * h + 2 * static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
}

TEST(MrlCustomVideoCaptureMgrTest, LayoutsRotationsTimestampsAndShortBuffers) {
  // The short rows sit just under the limit: 866 of 867 bytes for I420, 459 KB-scale NV21 at
  // 460799 of 460800, and BGRA one whole pixel short.
  const CaptureCase cases[] = {
      {"nv21 turned 90", 6, 1, 640, 480, 460800, 5, true, 480, 640, nullptr},
      {"i420 turned 180", 1, 2, 64, 48, -1, 5, true, 64, 48, nullptr},
      {"bgra turned 270", 3, 3, 64, 48, -1, 5, true, 48, 64, nullptr},
      {"unknown code is i420", 2, 0, 32, 16, -1, 5, true, 32, 16, nullptr},
      {"rotation code 4 is none", 1, 4, 32, 16, -1, 5, true, 32, 16, nullptr},
      {"odd size i420", 1, 1, 33, 17, -1, 5, true, 17, 33, nullptr},
      {"timestamp 1000", 1, 0, 32, 16, -1, 1000, true, 32, 16, nullptr},
      {"timestamp 0 is now", 1, 0, 32, 16, -1, 0, true, 32, 16, nullptr},
      {"width 0", 1, 0, 0, 16, 100, 5, false, 0, 0, "size is invalid"},
      {"length 0", 1, 0, 32, 16, 0, 5, false, 0, 0, "size is invalid"},
      {"short i420", 1, 0, 33, 17, 33 * 17 + 2 * 17 * 9 - 1, 5, false, 0, 0, "size is invalid"},
      {"short nv21", 6, 1, 640, 480, 460799, 5, false, 0, 0, "size is invalid"},
      {"short bgra", 3, 0, 64, 48, 4 * 64 * 48 - 4, 5, false, 0, 0, "size is invalid"},
  };
  // Time stands still, so a frame stamped with the current time can be compared exactly below.
  rtc::ScopedFakeClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mgr = CreateCustomVideoCaptureMgr();
    mgr->AddCustomVideoCapture(0);
    auto capture = mgr->GetCustomVideoCapture(0);
    ASSERT_TRUE(capture);
    cricket::FakeVideoSinkForTest sink;
    capture->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
    // Zero sizes skip the formula; such rows give their own length.
    const size_t exact = c.width > 0 && c.height > 0 ? LayoutBytes(c.format, c.width, c.height) : 0;
    const size_t length = c.length < 0 ? exact : static_cast<size_t>(c.length);
    // Exactly as long as said, so ASan sees any read past the end.
    uint8_t* data = static_cast<uint8_t*>(std::malloc(length > 0 ? length : 1));
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 7);
    // Created after the setup, so only errors logged from here on can satisfy the check.
    ErrorLines errors;
    mgr->DeliverCustomVideoData(0, data, static_cast<int32_t>(length), c.width, c.height,
                                c.format, c.rotation, c.timestamp_ms);
    // Freed before the frame is inspected, so the sink's frame has to stand without the caller's
    // buffer.
    std::free(data);
    if (!c.delivered) {
      EXPECT_EQ(0, sink.frames);
      EXPECT_TRUE(errors.Has(c.error));
    } else {
      // Stops here when nothing arrived, as last_frame is dereferenced next.
      ASSERT_EQ(1, sink.frames);
      const webrtc::VideoFrame& f = *sink.last_frame;
      EXPECT_EQ(c.out_width, f.width());
      EXPECT_EQ(c.out_height, f.height());
      // The turn is applied to the pixels, which is why 640x480 comes out as 480x640 with no
      // rotation left on the frame.
      EXPECT_EQ(webrtc::kVideoRotation_0, f.rotation());
      const int64_t want_ms = c.timestamp_ms == 0 ? rtc::TimeMillis() : c.timestamp_ms;
      // Milliseconds become microseconds: 5 gives 5000. A timestamp of 0 takes the current time
      // instead.
      EXPECT_EQ(want_ms * 1000, f.timestamp_us());
    }
    // The sink is destroyed before the capture at the end of each pass, so it is detached first.
    capture->RemoveSink(&sink);
  }
}

// Calls the capture directly because the manager does not hand back the push result.
TEST(MrlCustomVideoCaptureMgrTest, PushReturnsItsRefusals) {
  auto capture = CustomVideoCapture::Create();
  std::vector<uint8_t> frame(LayoutBytes(1, 16, 16));
  ErrorLines errors;
  EXPECT_EQ(-1, capture->PushVideoData(nullptr, 10, 16, 16, webrtc::VideoType::kI420, 0, 1));
  EXPECT_TRUE(errors.Has("data is nullptr"));
  EXPECT_EQ(-1, capture->PushVideoData(frame.data(), static_cast<int32_t>(frame.size()), 16, -1,
                                       webrtc::VideoType::kI420, 0, 1));
  // A 16x16 I420 frame needs 256 + 2 * 64 = 384 bytes; this passes 383.
  EXPECT_EQ(-1, capture->PushVideoData(frame.data(), static_cast<int32_t>(frame.size()) - 1, 16,
                                       16, webrtc::VideoType::kI420, 0, 1));
  EXPECT_EQ(0, capture->PushVideoData(frame.data(), static_cast<int32_t>(frame.size()), 16, 16,
                                      webrtc::VideoType::kI420, 0, 1));
  EXPECT_FALSE(capture->remote());
}

// Each layout of one solid colour lands on the colour's Y, U and V, and a
// turned picture keeps its corners where the turn puts them.
TEST(MrlCustomVideoCaptureMgrTest, PixelsSurviveConversionAndRotation) {
  auto mgr = CreateCustomVideoCaptureMgr();
  mgr->AddCustomVideoCapture(0);
  cricket::FakeVideoSinkForTest sink;
  mgr->GetCustomVideoCapture(0)->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  const int w = 8, h = 4;
  // Red as BGRA: libyuv's BGRA keeps the bytes A, R, G, B in memory.
  std::vector<uint8_t> bgra;
  for (int i = 0; i < w * h; ++i) bgra.insert(bgra.end(), {255, 255, 0, 0});
  mgr->DeliverCustomVideoData(0, bgra.data(), static_cast<int32_t>(bgra.size()), w, h, 3, 0, 1);
  ASSERT_EQ(1, sink.frames);
  auto red = sink.last_frame->video_frame_buffer()->ToI420();
  // Pure red in limited-range BT.601 is about Y 82, U 90, V 240; the margin of 2 allows for
  // rounding.
  EXPECT_NEAR(82, red->DataY()[0], 2);
  EXPECT_NEAR(90, red->DataU()[0], 2);
  EXPECT_NEAR(240, red->DataV()[0], 2);
  // NV21: Y plane, then V before U.
  std::vector<uint8_t> nv21(w * h, 100);
  // 32 pixels share 8 chroma pairs, V = 200 first and U = 50 second, so swapped planes would show
  // up below.
  for (int i = 0; i < w * h / 4; ++i) nv21.insert(nv21.end(), {200, 50});
  mgr->DeliverCustomVideoData(0, nv21.data(), static_cast<int32_t>(nv21.size()), w, h, 6, 0, 1);
  auto yuv = sink.last_frame->video_frame_buffer()->ToI420();
  // Only the chroma bytes are rearranged, with no colour maths, so the values match exactly.
  EXPECT_EQ(100, yuv->DataY()[0]);
  EXPECT_EQ(50, yuv->DataU()[0]);
  EXPECT_EQ(200, yuv->DataV()[0]);
  // I420 with one bright top-left pixel, turned 90 degrees clockwise: it
  // ends at the top right.
  std::vector<uint8_t> i420(LayoutBytes(1, w, h), 16);
  i420[0] = 235;
  mgr->DeliverCustomVideoData(0, i420.data(), static_cast<int32_t>(i420.size()), w, h, 1, 1, 1);
  auto turned = sink.last_frame->video_frame_buffer()->ToI420();
  ASSERT_EQ(h, turned->width());
  ASSERT_EQ(w, turned->height());
  // The turned picture is 4 wide, so index 3 of the first row is its top right corner.
  EXPECT_EQ(235, turned->DataY()[h - 1]);
  EXPECT_EQ(16, turned->DataY()[0]);
  mgr->GetCustomVideoCapture(0)->RemoveSink(&sink);
}

TEST(MrlCustomVideoCaptureMgrTest, AddKeepsTheFirstAndOtherStreamsDrop) {
  auto mgr = CreateCustomVideoCaptureMgr();
  mgr->AddCustomVideoCapture(0);
  auto first = mgr->GetCustomVideoCapture(0);
  mgr->AddCustomVideoCapture(0);
  EXPECT_EQ(first.get(), mgr->GetCustomVideoCapture(0).get());
  EXPECT_FALSE(mgr->GetCustomVideoCapture(1));
  cricket::FakeVideoSinkForTest sink;
  first->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  std::vector<uint8_t> frame(LayoutBytes(1, 16, 16), 50);
  // Type 1 has no capture, so the frame is dropped rather than reaching the sink on type 0.
  mgr->DeliverCustomVideoData(1, frame.data(), static_cast<int32_t>(frame.size()), 16, 16, 1, 0, 1);
  EXPECT_EQ(0, sink.frames);
  mgr->DeliverCustomVideoData(0, frame.data(), static_cast<int32_t>(frame.size()), 16, 16, 1, 0, 1);
  EXPECT_EQ(1, sink.frames);
  // Once removed, the stream that still holds the capture gets no frames.
  mgr->RemoveCustomVideoCapture(0);
  // The capture is alive through first and its sink is still attached; only the missing map entry
  // stops this frame.
  mgr->DeliverCustomVideoData(0, frame.data(), static_cast<int32_t>(frame.size()), 16, 16, 1, 0, 1);
  EXPECT_EQ(1, sink.frames);
  mgr->AddCustomVideoCapture(1);
  mgr->Clear();
  EXPECT_FALSE(mgr->GetCustomVideoCapture(1));
  first->RemoveSink(&sink);
}

}  // namespace
}  // namespace zelk
