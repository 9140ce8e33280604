#ifndef BENCH_VIDEO_LATENCY_LATENCY_SINK_H_
#define BENCH_VIDEO_LATENCY_LATENCY_SINK_H_

#include <mutex>
#include <vector>

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "bench/video_latency/stamped_pattern_source.h"

namespace bench {

// What was rendered in a span of time.
struct RenderSummary {
  int frames = 0;      // rendered and read
  int unreadable = 0;  // rendered, number not read or never captured
  double median_latency_ms = -1;
  double p90_latency_ms = -1;
  // Gaps between renders longer than three mean gaps and than the mean
  // plus 150 ms.
  int freezes = 0;
  double longest_gap_ms = 0;
  int width = 0;  // of the last frame
  int height = 0;
};

// The receiving end: reads each rendered frame's number and takes its age
// from the sending source.
class LatencySink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  explicit LatencySink(const StampedPatternSource* source) : source_(source) {}
  void OnFrame(const webrtc::VideoFrame& frame) override;

  // Frames rendered from `from_ms` to `to_ms` (steady clock).
  RenderSummary Summarize(double from_ms, double to_ms) const;
  int frames() const;

 private:
  struct Render {
    double at_ms;
    double latency_ms;  // negative when unreadable
    int width;
    int height;
  };
  const StampedPatternSource* const source_;
  mutable std::mutex mu_;
  std::vector<Render> renders_;
};

}  // namespace bench

#endif  // BENCH_VIDEO_LATENCY_LATENCY_SINK_H_
