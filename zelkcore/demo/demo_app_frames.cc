/*
 * Pushes one fixed checkerboard picture into the engine at a steady rate. The constructor builds
 * the I420 bytes once; Start launches Run, which sends that buffer again and again with a fresh
 * timestamp, and Stop ends the loop and joins the thread.
 */
#include "demo_app_frames.h"

#include <pthread.h>

#include <chrono>

#include "demo_journal.h"

namespace zelk {
namespace demo {
namespace {

// Studio-range YUV of the two squares.
constexpr uint8_t kYellow[] = {210, 16, 146};
constexpr uint8_t kBlue[] = {41, 240, 110};
constexpr int kCells = 8;  // across; square cells, so 4.5 rows down

}  // namespace

std::vector<uint8_t> AppFrames::Picture() {
  const int cw = kWidth / 2, ch = kHeight / 2, cell = kWidth / kCells;
  std::vector<uint8_t> i420(kWidth * kHeight + 2 * cw * ch);
  uint8_t* y = i420.data();
  uint8_t* u = y + kWidth * kHeight;
  uint8_t* v = u + cw * ch;
  for (int row = 0; row < kHeight; ++row) {
    for (int col = 0; col < kWidth; ++col) {
      const bool yellow = ((row / cell) + (col / cell)) % 2 == 0;
      y[row * kWidth + col] = yellow ? kYellow[0] : kBlue[0];
    }
  }
  for (int row = 0; row < ch; ++row) {
    for (int col = 0; col < cw; ++col) {
      // Chroma has half the resolution, so doubling lands in the luma's cell: chroma column 40 is
      // luma column 80, cell 1.
      const bool yellow = ((2 * row / cell) + (2 * col / cell)) % 2 == 0;
      u[row * cw + col] = yellow ? kYellow[1] : kBlue[1];
      v[row * cw + col] = yellow ? kYellow[2] : kBlue[2];
    }
  }
  return i420;
}

AppFrames::AppFrames(ZELKCore* engine, int32_t stream_type, std::function<void()> on_sent)
    : engine_(engine),
      stream_type_(stream_type),
      on_sent_(std::move(on_sent)),
      i420_(Picture()) {}

AppFrames::~AppFrames() { Stop(); }

void AppFrames::Start() {
  // A second Start does nothing; assigning to a thread that is still joinable would terminate the
  // program.
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] { Run(); });
}

void AppFrames::Stop() {
  running_ = false;
  // Must not run on the pushing thread, from on_sent for example: a thread cannot join itself.
  if (thread_.joinable()) thread_.join();
}

void AppFrames::Run() {
  pthread_setname_np(pthread_self(), "demo_app_frames");
  const auto start = std::chrono::steady_clock::now();
  for (int64_t n = 0; running_.load(); ++n) {
    ZELKCoreVideoFrame frame;
    frame.pixelFormat = kPixelFormatI420;
    frame.data = i420_.data();
    frame.length = static_cast<uint32_t>(i420_.size());
    frame.width = kWidth;
    frame.height = kHeight;
    frame.timestamp = EpochMs();
    engine_->SendCustomVideoData(stream_type_, &frame);
    if (on_sent_) on_sent_();
    // Deadlines count from the start, at 66, 133 and 200 ms, so send time and rounding do not add
    // up.
    std::this_thread::sleep_until(start + std::chrono::milliseconds((n + 1) * 1000 / kFps));
  }
}

}  // namespace demo
}  // namespace zelk
