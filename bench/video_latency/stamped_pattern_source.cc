/*
 * Produces numbered pattern frames at a fixed rate and remembers when the delivered ones left.
 * Start launches a thread on Run, which numbers, adapts, stamps and delivers the frames; Stop ends
 * and joins it. CaptureMs may be called from other threads while frames are being stamped, hence
 * the mutex around the table.
 */
#include "bench/video_latency/stamped_pattern_source.h"

#include <chrono>

#include "media/base/test_pattern_capturer.h"
#include "rtc_base/time_utils.h"

namespace bench {

namespace {
// The stripe holds 16 bits.
constexpr int kNumberMask = 0xffff;

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

StampedPatternSource::StampedPatternSource(int width, int height, int fps)
    : width_(width), height_(height), fps_(fps) {}

StampedPatternSource::~StampedPatternSource() { Stop(); }

void StampedPatternSource::Start() {
  // A second Start returns here; assigning to thread_ while it is still joinable would end the
  // process.
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] { Run(); });
}

void StampedPatternSource::Stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

double StampedPatternSource::CaptureMs(int number) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = capture_ms_.find(number & kNumberMask);
  return it == capture_ms_.end() ? -1 : it->second;
}

void StampedPatternSource::Run() {
  const auto start = std::chrono::steady_clock::now();
  for (int64_t n = 0; running_; ++n) {
    // Sleeps to a point counted from the start, so one slow frame does not shift the later ones:
    // at 30 fps frame 1 is due at 33333 us and frame 3 at 100000.
    std::this_thread::sleep_until(start + std::chrono::microseconds(n * 1000000 / fps_));
    if (!running_) break;
    // Numbered before the adapter may drop it, so frames_captured counts dropped frames too.
    const int number = next_number_++;
    const int64_t time_us = rtc::TimeMicros();
    int out_width, out_height, crop_width, crop_height, crop_x, crop_y;
    if (!AdaptFrame(width_, height_, time_us, 0, &out_width, &out_height, &crop_width,
                    &crop_height, &crop_x, &crop_y)) {
      continue;
    }
    rtc::scoped_refptr<webrtc::VideoFrameBuffer> buffer =
        cricket::TestPatternCapturer::MakeFrame(width_, height_, number & kNumberMask);
    if (out_width != width_ || out_height != height_ || crop_width != width_ ||
        crop_height != height_) {
      buffer = buffer->CropAndScale(crop_x, crop_y, crop_width, crop_height, out_width, out_height);
      if (!buffer) continue;
    }
    {
      // Stamped after drawing and scaling but before OnFrame, so that the time exists when a
      // receiver reads the number.
      std::lock_guard<std::mutex> lock(mu_);
      capture_ms_[number & kNumberMask] = NowMs();
    }
    OnFrame(webrtc::VideoFrame::Builder()
                .set_video_frame_buffer(buffer)
                .set_timestamp_us(time_us)
                .set_rotation(webrtc::kVideoRotation_0)
                .build());
  }
}

}  // namespace bench
