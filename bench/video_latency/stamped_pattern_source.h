#ifndef BENCH_VIDEO_LATENCY_STAMPED_PATTERN_SOURCE_H_
#define BENCH_VIDEO_LATENCY_STAMPED_PATTERN_SOURCE_H_

#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "media/base/adapted_video_track_source.h"

namespace bench {

// A camera of the test pattern, whose bottom stripe spells the frame
// number, at a steady rate on its own thread; it keeps when each numbered
// frame was handed to the track (steady clock), so a receiver that reads
// the number back knows the frame's age.
class StampedPatternSource : public rtc::AdaptedVideoTrackSource {
 public:
  StampedPatternSource(int width, int height, int fps);

  void Start();
  // After this returns no frame is being or will be captured.
  void Stop();

  // When frame `number` was delivered, in ms; negative when it never was.
  double CaptureMs(int number) const;
  int frames_captured() const { return next_number_; }

 protected:
  ~StampedPatternSource() override;

 private:
  void Run();

  const int width_;
  const int height_;
  const int fps_;
  std::atomic<bool> running_{false};
  std::atomic<int> next_number_{0};
  std::thread thread_;
  mutable std::mutex mu_;
  std::unordered_map<int, double> capture_ms_;
};

}  // namespace bench

#endif  // BENCH_VIDEO_LATENCY_STAMPED_PATTERN_SOURCE_H_
