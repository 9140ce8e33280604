#ifndef ZELKCORE_DEMO_DEMO_APP_FRAMES_H_
#define ZELKCORE_DEMO_DEMO_APP_FRAMES_H_

// The application's own frames for the shared screen: a checkerboard of
// yellow and blue, pushed through the engine's custom capture at a steady
// rate from a thread of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "zelkcore.h"

namespace zelk {
namespace demo {

class AppFrames {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 360;
  static constexpr int kFps = 15;
  // Pixel format code of I420 in the application's frame record.
  static constexpr int32_t kPixelFormatI420 = 1;

  // The picture every frame carries: I420, kWidth x kHeight, planes packed.
  static std::vector<uint8_t> Picture();

  // `on_sent` runs after each pushed frame, on the pushing thread.
  AppFrames(ZELKCore* engine, int32_t stream_type, std::function<void()> on_sent);
  ~AppFrames();

  void Start();
  // Returns once no frame is being pushed.
  void Stop();

 private:
  void Run();

  ZELKCore* const engine_;
  const int32_t stream_type_;
  const std::function<void()> on_sent_;
  std::vector<uint8_t> i420_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace demo
}  // namespace zelk

#endif  // ZELKCORE_DEMO_DEMO_APP_FRAMES_H_
