/*
 * Pushes flat-coloured frames into the capture's two sinks and inspects what comes out at a sink
 * attached to the track source. Delivery is synchronous, so the tests look at the result right
 * after each push without waiting. One test checks the placement of picture and bars pixel by
 * pixel, the other the rounding and refusal of sizes.
 */
#include "modules/media_player/media_player_video_capture.h"

#include <mutex>
#include <vector>

#include "api/video/i420_buffer.h"
#include "gtest/gtest.h"

namespace zelk {
namespace {

// Keeps the newest frame as I420 and counts arrivals, so a test can tell a new frame from the one
// before it.
class LastFrameSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  void OnFrame(const webrtc::VideoFrame& frame) override {
    std::lock_guard<std::mutex> lock(lock_);
    buffer_ = frame.video_frame_buffer()->ToI420();
    ++count_;
  }
  rtc::scoped_refptr<webrtc::I420BufferInterface> buffer() {
    std::lock_guard<std::mutex> lock(lock_);
    return buffer_;
  }
  int count() {
    std::lock_guard<std::mutex> lock(lock_);
    return count_;
  }

 private:
  std::mutex lock_;
  rtc::scoped_refptr<webrtc::I420BufferInterface> buffer_;
  int count_ = 0;
};

// All three differ clearly from black's 0 and 128, so a probe can tell picture from bar in luma
// and in chroma.
constexpr int kY = 200;
constexpr int kU = 90;
constexpr int kV = 160;

// Fills whole rows by stride, padding included; the chroma height is rounded up so that an odd
// height has its last row covered.
webrtc::VideoFrame Flat(int w, int h) {
  auto buffer = webrtc::I420Buffer::Create(w, h);
  memset(buffer->MutableDataY(), kY, buffer->StrideY() * h);
  memset(buffer->MutableDataU(), kU, buffer->StrideU() * ((h + 1) / 2));
  memset(buffer->MutableDataV(), kV, buffer->StrideV() * ((h + 1) / 2));
  return webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).set_timestamp_ms(1).build();
}

// Input size -> the picture's place in 1280 x 720, checked by pixels: black
// (Y 0, chroma 128) outside it, the input's colour inside.
TEST(MediaPlayerVideoCaptureTest, LetterboxTable) {
  // For 720x1280 the full width would need 2275 rows, so the height is set to 720, the width to
  // 720 * 720 / 1280 = 405 and x to (1280 - 405) / 2 = 437.
  struct Case {
    int w, h;
    int x, y, pic_w, pic_h;
  } cases[] = {
      {1920, 1080, 0, 0, 1280, 720},
      {640, 480, 160, 0, 960, 720},
      {720, 1280, 437, 0, 405, 720},  // odd column: chroma at 437 / 2
      {1280, 960, 160, 0, 960, 720},
      {1280, 480, 0, 120, 1280, 480},
      {1280, 720, 0, 0, 1280, 720},  // passes as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto capture = MediaPlayerVideoCapture::Create();
    LastFrameSink sink;
    capture->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
    capture->scaling_sink()->OnFrame(Flat(c.w, c.h));
    ASSERT_EQ(1, sink.count());
    auto out = sink.buffer();
    ASSERT_EQ(1280, out->width());
    ASSERT_EQ(720, out->height());
    auto y_at = [&](int px, int py) { return out->DataY()[py * out->StrideY() + px]; };
    auto u_at = [&](int px, int py) { return out->DataU()[(py / 2) * out->StrideU() + px / 2]; };
    const int mid_y = c.y + c.pic_h / 2;
    const int mid_x = c.x + c.pic_w / 2;
    EXPECT_NEAR(kY, y_at(mid_x, mid_y), 2);
    EXPECT_NEAR(kU, u_at(mid_x, mid_y), 2);
    // Probes just inside each edge rather than on it, with a tolerance of 2 for the scaler's
    // arithmetic.
    EXPECT_NEAR(kY, y_at(c.x + 2, mid_y), 2);
    EXPECT_NEAR(kY, y_at(c.x + c.pic_w - 3, mid_y), 2);
    EXPECT_NEAR(kY, y_at(mid_x, c.y + 2), 2);
    EXPECT_NEAR(kY, y_at(mid_x, c.y + c.pic_h - 3), 2);
    if (c.x > 1) {
      EXPECT_EQ(0, y_at(c.x - 2, mid_y));
      // Chroma is probed further out than luma because one sample spans two columns. With x at
      // 437, column 433 reads chroma sample 216, while the picture starts at 218.
      EXPECT_EQ(128, u_at(c.x - 4, mid_y));
      EXPECT_EQ(0, y_at(c.x + c.pic_w + 1, mid_y));
      EXPECT_EQ(128, u_at(c.x + c.pic_w + 3, mid_y));
    }
    if (c.y > 1) {
      EXPECT_EQ(0, y_at(mid_x, c.y - 2));
      EXPECT_EQ(0, y_at(mid_x, c.y + c.pic_h + 1));
      EXPECT_EQ(128, u_at(mid_x, c.y - 4));
    }
    // The sink is destroyed before the capture, so it has to be detached in each round.
    capture->RemoveSink(&sink);
  }
}

TEST(MediaPlayerVideoCaptureTest, ResolutionIsEvenAndAllNonZero) {
  auto capture = MediaPlayerVideoCapture::Create();
  EXPECT_EQ(1280, capture->width());
  EXPECT_EQ(720, capture->height());
  EXPECT_EQ(25, capture->fps());
  capture->SetVideoResolution(1279, 719, 15);
  EXPECT_EQ(1280, capture->width());
  EXPECT_EQ(720, capture->height());
  EXPECT_EQ(15, capture->fps());
  // One zero refuses the whole call: the valid 640 and 25 beside it are not taken over either, as
  // the checks below show.
  capture->SetVideoResolution(0, 720, 25);
  capture->SetVideoResolution(640, 0, 25);
  capture->SetVideoResolution(640, 360, 0);
  EXPECT_EQ(1280, capture->width());
  EXPECT_EQ(15, capture->fps());
  capture->SetVideoResolution(641, 361, 30);
  LastFrameSink sink;
  capture->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  // In 642x362 the picture takes 1080 * 642 / 1920 = 361 rows. The spare row is too little for an
  // offset, so y is 0, yet the output still has the full configured size.
  capture->scaling_sink()->OnFrame(Flat(1920, 1080));
  ASSERT_EQ(1, sink.count());
  EXPECT_EQ(642, sink.buffer()->width());
  EXPECT_EQ(362, sink.buffer()->height());
  // The direct sink does not scale.
  capture->direct_sink()->OnFrame(Flat(320, 240));
  ASSERT_EQ(2, sink.count());
  EXPECT_EQ(320, sink.buffer()->width());
  capture->RemoveSink(&sink);
}

}  // namespace
}  // namespace zelk
