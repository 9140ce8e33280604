/*
 * Counts video frames as they arrive, and turns the last one into a PNG on request. OnFrame and
 * Count both go through CountLocked, which files the frame under the current phase and stamps it
 * for the frame rate. One mutex guards the counts, stamps, last frame and counter reads, so frames
 * may arrive on one thread while another asks for results. SaveLastFrame converts the kept frame
 * to RGB and hands it to WriteRgbPng.
 */
#include "demo_views.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include "libyuv/convert_argb.h"
#include "rtc_base/time_utils.h"

namespace zelk {
namespace demo {

// Only the pointer is kept, so the phase variable must outlive the view.
CountingView::CountingView(const std::atomic<int>* phase, int phases)
    : phase_(phase), frames_(phases, 0) {}

void CountingView::OnFrame(const webrtc::VideoFrame& frame) {
  std::lock_guard<std::mutex> lock(mu_);
  last_ = frame.video_frame_buffer();
  CountLocked();
  // The clock runs with mu_ held, so it must not call back into this view: the mutex is not
  // recursive.
  if (counter_clock_) {
    rtc::scoped_refptr<webrtc::I420BufferInterface> i420 = last_->ToI420();
    if (i420) counters_.push_back({counter_clock_(), phase_->load(), ReadPatternCounter(*i420)});
  }
}

void CountingView::ReadCounters(std::function<int64_t()> now_ms) {
  std::lock_guard<std::mutex> lock(mu_);
  counter_clock_ = std::move(now_ms);
}

std::vector<CountingView::CounterRead> CountingView::counters() const {
  std::lock_guard<std::mutex> lock(mu_);
  return counters_;
}

// At 640x360 a block is 40 wide and the stripe 18 high, so row 351 is read at x = 20, 60, 100 and
// so on. Bit 0 is leftmost: bright blocks 0, 2 and 5 give 1 + 4 + 32 = 37. Sizes come from the
// frame, so a scaled picture reads the same way.
int ReadPatternCounter(const webrtc::I420BufferInterface& frame) {
  const int w = frame.width(), h = frame.height();
  const int block = std::max(1, w / 16);
  const int stripe = std::max(1, h / 20);
  const int y = std::max(0, h - (stripe + 1) / 2);
  int counter = 0;
  for (int bit = 0; bit < 16 && bit * block < w; ++bit) {
    const int x = std::min(w - 1, bit * block + block / 2);
    // Bright is 235, dark 16: the middle tells them apart after coding.
    if (frame.DataY()[y * frame.StrideY() + x] > 125) counter |= 1 << bit;
  }
  return counter;
}

void CountingView::Count() {
  std::lock_guard<std::mutex> lock(mu_);
  CountLocked();
}

// The caller holds mu_. A phase out of range, such as -1, leaves frames_ and total_ alone, but the
// frame still counts towards the frame rate.
void CountingView::CountLocked() {
  const int phase = phase_->load();
  if (phase >= 0 && phase < static_cast<int>(frames_.size())) {
    ++frames_[phase];
    ++total_;
  }
  const int64_t now = rtc::TimeMillis();
  recent_ms_.push_back(now);
  while (!recent_ms_.empty() && recent_ms_.front() <= now - 1000) recent_ms_.pop_front();
}

std::vector<int> CountingView::frames_per_phase() const {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

int CountingView::total() const {
  std::lock_guard<std::mutex> lock(mu_);
  return total_;
}

int CountingView::fps() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Old stamps are dropped here too, or the rate would stay at its last value once frames stop
  // coming.
  const int64_t now = rtc::TimeMillis();
  while (!recent_ms_.empty() && recent_ms_.front() <= now - 1000) recent_ms_.pop_front();
  return static_cast<int>(recent_ms_.size());
}

bool CountingView::SaveLastFrame(const std::string& path, int* width, int* height) const {
  rtc::scoped_refptr<webrtc::VideoFrameBuffer> last;
  {
    // Only the reference is copied under the lock. It keeps the buffer alive, and the slow
    // conversion and file writing do not hold up OnFrame.
    std::lock_guard<std::mutex> lock(mu_);
    last = last_;
  }
  if (!last) return false;
  rtc::scoped_refptr<webrtc::I420BufferInterface> i420 = last->ToI420();
  if (!i420) return false;
  const int w = i420->width(), h = i420->height();
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  // libyuv's RAW is R, G, B in memory order, as PNG wants it.
  libyuv::I420ToRAW(i420->DataY(), i420->StrideY(), i420->DataU(), i420->StrideU(),
                    i420->DataV(), i420->StrideV(), rgb.data(), w * 3, w, h);
  *width = w;
  *height = h;
  return WriteRgbPng(path, rgb.data(), w, h);
}

bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error in the calls below by jumping back to this setjmp, which then returns
  // nonzero, so this branch cleans up for them as well.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * width * 3));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered bytes, so a full disk may show up only here.
  return std::fclose(file) == 0;
}

}  // namespace demo
}  // namespace zelk
