#ifndef VIDEO_RENDERED_FRAME_TRACKER_H_
#define VIDEO_RENDERED_FRAME_TRACKER_H_

#include <cstdint>
#include <deque>
#include <optional>

namespace webrtc {

// Watches the times frames reach the renderer: counts freezes (a gap much
// longer than the stream's usual frame interval) and keeps the longest
// recent gap. The usual interval is the mean of the last intervals that
// were not freezes, so one freeze does not raise the bar for the next.
// Not thread-safe; the owner locks.
class RenderedFrameTracker {
 public:
  // Intervals that make the average; a freeze needs this many first.
  static constexpr size_t kAverageIntervals = 30;
  static constexpr size_t kMinIntervalsForFreeze = 5;
  static constexpr int64_t kFreezeExtraMs = 150;
  static constexpr int64_t kMaxDelayWindowMs = 2000;

  void OnFrameRendered(int64_t now_ms);

  uint32_t freeze_count() const { return freeze_count_; }
  uint64_t total_freezes_duration_ms() const { return total_freezes_duration_ms_; }
  // The longest gap between frames rendered in the last kMaxDelayWindowMs,
  // or the time since the last frame when that is longer; 0 before the
  // first frame.
  int64_t InterframeDelayMaxMs(int64_t now_ms) const;
  // 0 until there is an interval.
  int64_t AverageIntervalMs() const;

 private:
  struct Gap {
    int64_t end_ms;
    int64_t length_ms;
  };

  std::optional<int64_t> last_frame_ms_;
  std::deque<int64_t> intervals_ms_;  // the non-freeze ones
  int64_t interval_sum_ms_ = 0;
  std::deque<Gap> recent_gaps_;
  uint32_t freeze_count_ = 0;
  uint64_t total_freezes_duration_ms_ = 0;
};

}  // namespace webrtc

#endif  // VIDEO_RENDERED_FRAME_TRACKER_H_
