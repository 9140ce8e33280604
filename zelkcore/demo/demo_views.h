#ifndef ZELKCORE_DEMO_DEMO_VIEWS_H_
#define ZELKCORE_DEMO_DEMO_VIEWS_H_

// Frame counters the demo hands to the engine as views: a remote stream's
// view, a local preview. Each counts frames per phase, keeps the last
// frame and tells the frame rate of the last second.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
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

  // From now on each frame's test-pattern counter (the stripe along the
  // bottom) is read and kept with the time `now_ms` tells, so gaps and
  // stalls can be judged afterwards. Frames of other pictures give
  // meaningless numbers: the reader picks the phases that show the pattern.
  struct CounterRead {
    int64_t t_ms;
    int phase;
    int counter;
  };
  void ReadCounters(std::function<int64_t()> now_ms);
  std::vector<CounterRead> counters() const;

 private:
  void CountLocked();

  const std::atomic<int>* phase_;
  mutable std::mutex mu_;
  std::vector<int> frames_;
  int total_ = 0;
  mutable std::deque<int64_t> recent_ms_;
  rtc::scoped_refptr<webrtc::VideoFrameBuffer> last_;
  std::function<int64_t()> counter_clock_;
  std::vector<CounterRead> counters_;
};

// The frame number the test pattern spells in binary along the bottom of
// `frame` (16 blocks, bright for 1), read at each block's centre.
int ReadPatternCounter(const webrtc::I420BufferInterface& frame);

// Writes `rgb` (width x height x 3 bytes, rows top down) as a PNG.
bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height);

}  // namespace demo
}  // namespace zelk

#endif  // ZELKCORE_DEMO_DEMO_VIEWS_H_
