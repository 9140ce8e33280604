#ifndef VIDEO_ADAPTATION_OVERUSE_FRAME_DETECTOR_H_
#define VIDEO_ADAPTATION_OVERUSE_FRAME_DETECTOR_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "api/task_queue/task_queue_base.h"

namespace webrtc {

struct CpuOveruseOptions {
  // Encode usage (encode time per frame interval) above which the CPU is
  // overused, and below which it has room again.
  int high_encode_usage_threshold_percent = 85;
  int low_encode_usage_threshold_percent = 42;
  // Consecutive checks above the high threshold before overuse is told.
  int high_threshold_consecutive_count = 2;
  // Frames needed before any verdict.
  int min_frame_samples = 30;
  int64_t check_period_ms = 2000;
  // Quiet time before the first underuse after an overuse; doubled when
  // going up was soon followed by overuse again.
  int64_t initial_rampup_delay_ms = 10000;
  int64_t max_rampup_delay_ms = 240000;
};

class OveruseFrameDetectorObserverInterface {
 public:
  virtual ~OveruseFrameDetectorObserverInterface() = default;
  virtual void AdaptDown() = 0;
  virtual void AdaptUp() = 0;
};

// Measures how much of each frame interval the encoder takes ("encode
// usage", over the last frames) and tells its observer when the CPU is
// overused or has room again. Times are given by the caller (microseconds
// of one clock), so load can be scripted. Used on one task queue; with no
// queue it only checks when told to.
class OveruseFrameDetector {
 public:
  static constexpr size_t kWindowFrames = 30;

  explicit OveruseFrameDetector(CpuOveruseOptions options = CpuOveruseOptions());
  ~OveruseFrameDetector();
  OveruseFrameDetector(const OveruseFrameDetector&) = delete;
  OveruseFrameDetector& operator=(const OveruseFrameDetector&) = delete;

  void StartCheckForOveruse(TaskQueueBase* queue, OveruseFrameDetectorObserverInterface* observer);
  void StopCheckForOveruse();

  // A frame of the given capture time began encoding.
  void FrameCaptured(int64_t capture_time_us);
  // The frame of `capture_time_us` took `encode_duration_us` to encode.
  void FrameSent(int64_t capture_time_us, int64_t encode_duration_us);
  // Input size changed: old samples say nothing about the new size.
  void Reset();

  // Percent, or none before enough frames.
  std::optional<int> EncodeUsagePercent() const;
  // One check at `now_ms`; normally the timer does this.
  void CheckForOveruse(int64_t now_ms);

  const CpuOveruseOptions& options() const { return options_; }
  int64_t current_rampup_delay_ms() const { return rampup_delay_ms_; }

 private:
  void ScheduleCheck();

  const CpuOveruseOptions options_;
  TaskQueueBase* queue_ = nullptr;
  OveruseFrameDetectorObserverInterface* observer_ = nullptr;
  std::shared_ptr<bool> alive_;

  std::optional<int64_t> last_capture_time_us_;
  // Per frame: interval since the previous frame and encode duration.
  std::deque<std::pair<int64_t, int64_t>> samples_;
  int64_t interval_sum_us_ = 0;
  int64_t encode_sum_us_ = 0;
  int64_t pending_interval_us_ = 0;

  int checks_above_threshold_ = 0;
  std::optional<int64_t> last_overuse_ms_;
  std::optional<int64_t> last_underuse_ms_;
  int64_t rampup_delay_ms_;
};

}  // namespace webrtc

#endif  // VIDEO_ADAPTATION_OVERUSE_FRAME_DETECTOR_H_
