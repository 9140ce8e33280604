#ifndef ZELKCORE_DEMO_DEMO_VIEWS_H_
#define ZELKCORE_DEMO_DEMO_VIEWS_H_

// Frame counters the demo hands to the engine as views: a remote stream's
// view, a local preview. Each counts frames per phase, keeps the last
// frame and tells the frame rate of the last second.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "api/video/video_frame.h"
#include "api/video/video_frame_buffer.h"
#include "api/video/video_sink_interface.h"

namespace zelk {
namespace demo {

class CountingView : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  // `phase` is read on every frame: the index (0-based) of the phase the
  // run is in, or -1 outside the counted time.
  CountingView(const std::atomic<int>* phase, int phases);

  void OnFrame(const webrtc::VideoFrame& frame) override;
  // Counts one frame made outside the engine (the application's own).
  void Count();

  std::vector<int> frames_per_phase() const;
  int total() const;
  int fps() const;
  // Writes the last frame as an RGB PNG; false without a frame or on a
  // write failure. `width`/`height` get its size.
  bool SaveLastFrame(const std::string& path, int* width, int* height) const;

 private:
  void CountLocked();

  const std::atomic<int>* phase_;
  mutable std::mutex mu_;
  std::vector<int> frames_;
  int total_ = 0;
  mutable std::deque<int64_t> recent_ms_;
  rtc::scoped_refptr<webrtc::VideoFrameBuffer> last_;
};

// Writes `rgb` (width x height x 3 bytes, rows top down) as a PNG.
bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height);

}  // namespace demo
}  // namespace zelk

#endif  // ZELKCORE_DEMO_DEMO_VIEWS_H_
