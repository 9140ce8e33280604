#include "media/base/test_pattern_capturer.h"

#include <algorithm>

#include "rtc_base/time_utils.h"

namespace cricket {
namespace {

struct Yuv {
  uint8_t y, u, v;
};

// Colour bars of the classic test card, in studio-range YUV.
constexpr Yuv kBars[] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                         {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
constexpr int kBarCount = sizeof(kBars) / sizeof(kBars[0]);

}  // namespace

rtc::scoped_refptr<webrtc::I420Buffer> TestPatternCapturer::MakeFrame(int width, int height,
                                                                      int index) {
  rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = buffer->MutableDataY() + y * buffer->StrideY();
    for (int x = 0; x < width; ++x) {
      const int bar = std::min(kBarCount - 1, x * kBarCount / width);
      // A gentle vertical ramp adds texture within each bar.
      row[x] = static_cast<uint8_t>(std::min(235, kBars[bar].y + (y * 16) / height));
    }
  }
  for (int y = 0; y < buffer->ChromaHeight(); ++y) {
    uint8_t* u = buffer->MutableDataU() + y * buffer->StrideU();
    uint8_t* v = buffer->MutableDataV() + y * buffer->StrideV();
    for (int x = 0; x < buffer->ChromaWidth(); ++x) {
      const int bar = std::min(kBarCount - 1, 2 * x * kBarCount / width);
      u[x] = kBars[bar].u;
      v[x] = kBars[bar].v;
    }
  }
  // A white square moving two pixels a frame along a diagonal.
  const int side = std::max(2, std::min(width, height) / 6);
  const int span_x = std::max(1, width - side);
  const int span_y = std::max(1, height - side);
  const int left = (index * 2) % span_x;
  const int top = (index * 2) % span_y;
  for (int y = top; y < std::min(height, top + side); ++y) {
    std::fill(buffer->MutableDataY() + y * buffer->StrideY() + left,
              buffer->MutableDataY() + y * buffer->StrideY() + std::min(width, left + side), 235);
  }
  // A stripe of 16 blocks along the bottom spells the frame number in binary.
  const int block = std::max(1, width / 16);
  const int stripe = std::max(1, height / 20);
  for (int bit = 0; bit < 16 && bit * block < width; ++bit) {
    const uint8_t value = (index >> bit) & 1 ? 235 : 16;
    for (int y = height - stripe; y < height; ++y) {
      std::fill(buffer->MutableDataY() + y * buffer->StrideY() + bit * block,
                buffer->MutableDataY() + y * buffer->StrideY() + std::min(width, (bit + 1) * block),
                value);
    }
  }
  return buffer;
}

TestPatternCapturer::TestPatternCapturer(int width, int height, bool is_screencast)
    : width_(width), height_(height), is_screencast_(is_screencast) {}

TestPatternCapturer::~TestPatternCapturer() { Stop(); }

void TestPatternCapturer::Start(rtc::Thread* thread, int fps) {
  Stop();
  if (!thread || fps <= 0) return;
  thread_ = thread;
  fps_ = fps;
  start_ms_ = rtc::TimeMillis();
  frames_paced_ = 0;
  running_ = true;
  thread_->Post(RTC_FROM_HERE, &pacer_);
}

void TestPatternCapturer::Stop() {
  running_ = false;
  // The first cancel waits for a running capture, which may queue the
  // next one before it sees the flag; the second drops that.
  pacer_.Cancel();
  pacer_.Cancel();
}

void TestPatternCapturer::Pacer::OnMessage(rtc::Message*) { owner_->CaptureAndScheduleNext(); }

void TestPatternCapturer::CaptureAndScheduleNext() {
  if (!running_) return;
  CaptureFrame(rtc::TimeMicros());
  ++frames_paced_;
  // Scheduled from the start time, so rounding never drifts the rate.
  const int64_t next_ms = start_ms_ + frames_paced_ * 1000 / fps_;
  thread_->PostAt(RTC_FROM_HERE, next_ms, &pacer_);
}

bool TestPatternCapturer::CaptureFrame(int64_t timestamp_us) {
  const int index = frame_index_++;
  int out_width, out_height, crop_width, crop_height, crop_x, crop_y;
  if (!AdaptFrame(width_, height_, timestamp_us, 0, &out_width, &out_height, &crop_width,
                  &crop_height, &crop_x, &crop_y)) {
    return false;
  }
  rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer = MakeFrame(width_, height_, index);
  if (out_width != width_ || out_height != height_ || crop_width != width_ ||
      crop_height != height_) {
    buffer = buffer->CropAndScale(crop_x, crop_y, crop_width, crop_height, out_width, out_height);
    if (!buffer) return false;
  }
  OnFrame(webrtc::VideoFrame::Builder()
              .set_video_frame_buffer(buffer)
              .set_timestamp_us(timestamp_us)
              .set_rotation(rotation_.load())
              .build());
  return true;
}

}  // namespace cricket
