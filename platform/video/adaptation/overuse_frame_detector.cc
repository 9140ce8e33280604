/*
 * Keeps a sliding window of frame intervals and encode times with running sums, and compares their
 * ratio with two thresholds at each check. A capture sets the pending interval, and the following
 * FrameSent turns it into a sample. Checks repeat through delayed tasks that hold a shared flag,
 * so stopping or destroying the detector disarms those still queued.
 */
#include "video/adaptation/overuse_frame_detector.h"

#include <algorithm>

#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace webrtc {

OveruseFrameDetector::OveruseFrameDetector(CpuOveruseOptions options)
    : options_(options),
      alive_(std::make_shared<bool>(true)),
      rampup_delay_ms_(options.initial_rampup_delay_ms) {}

OveruseFrameDetector::~OveruseFrameDetector() { *alive_ = false; }

void OveruseFrameDetector::StartCheckForOveruse(TaskQueueBase* queue,
                                                OveruseFrameDetectorObserverInterface* observer) {
  // Ends an earlier chain of checks first, or two chains would run side by side.
  StopCheckForOveruse();
  queue_ = queue;
  observer_ = observer;
  Reset();
  ScheduleCheck();
}

void OveruseFrameDetector::StopCheckForOveruse() {
  // Checks still queued see the old flag and do nothing.
  *alive_ = false;
  // The next chain needs a flag of its own; old tasks keep their copy of the one just cleared.
  alive_ = std::make_shared<bool>(true);
  queue_ = nullptr;
  observer_ = nullptr;
}

void OveruseFrameDetector::ScheduleCheck() {
  if (!queue_) return;
  std::shared_ptr<bool> alive = alive_;
  queue_->PostDelayedTask(ToQueuedTask([this, alive] {
                            if (!*alive) return;
                            CheckForOveruse(rtc::TimeMillis());
                            // The observer may have stopped or destroyed the detector during the
                            // check.
                            if (!*alive) return;
                            ScheduleCheck();
                          }),
                          static_cast<uint32_t>(options_.check_period_ms));
}

void OveruseFrameDetector::Reset() {
  last_capture_time_us_.reset();
  samples_.clear();
  interval_sum_us_ = 0;
  encode_sum_us_ = 0;
  pending_interval_us_ = 0;
  checks_above_threshold_ = 0;
}

void OveruseFrameDetector::FrameCaptured(int64_t capture_time_us) {
  if (last_capture_time_us_ && capture_time_us > *last_capture_time_us_) {
    pending_interval_us_ = capture_time_us - *last_capture_time_us_;
  } else {
    pending_interval_us_ = 0;
  }
  // Updated even when time went backwards, so the next interval is measured from the new value.
  last_capture_time_us_ = capture_time_us;
}

void OveruseFrameDetector::FrameSent(int64_t /*capture_time_us*/, int64_t encode_duration_us) {
  // The first frame has no interval; its encode time is still counted
  // against the next one.
  if (pending_interval_us_ <= 0) return;
  encode_duration_us = std::max<int64_t>(0, encode_duration_us);
  samples_.emplace_back(pending_interval_us_, encode_duration_us);
  interval_sum_us_ += pending_interval_us_;
  encode_sum_us_ += encode_duration_us;
  // Used up: a second FrameSent without a new capture adds no sample.
  pending_interval_us_ = 0;
  if (samples_.size() > kWindowFrames) {
    interval_sum_us_ -= samples_.front().first;
    encode_sum_us_ -= samples_.front().second;
    samples_.pop_front();
  }
}

std::optional<int> OveruseFrameDetector::EncodeUsagePercent() const {
  // Capped at the window size, since a minimum of 50 could never be reached with 30 samples kept.
  if (samples_.size() < static_cast<size_t>(std::min<int>(options_.min_frame_samples,
                                                          static_cast<int>(kWindowFrames))) ||
      interval_sum_us_ <= 0) {
    return std::nullopt;
  }
  // 30 frames of 10000 us at intervals of 33333 us give 30000000 / 999990, truncated to 30. The
  // result passes 100 when encoding takes longer than the interval.
  return static_cast<int>(encode_sum_us_ * 100 / interval_sum_us_);
}

// Overuse needs a streak of high checks; underuse needs an earlier overuse and a quiet delay. That
// delay only grows: with the defaults, overuse less than 20000 ms after an underuse raises it from
// 10000 to 20000 ms.
void OveruseFrameDetector::CheckForOveruse(int64_t now_ms) {
  std::optional<int> usage = EncodeUsagePercent();
  if (!usage || !observer_) return;

  if (*usage >= options_.high_encode_usage_threshold_percent) {
    if (++checks_above_threshold_ < options_.high_threshold_consecutive_count) return;
    checks_above_threshold_ = 0;
    // Going up was a mistake if overuse came back this soon: wait longer
    // next time.
    if (last_underuse_ms_ && now_ms - *last_underuse_ms_ < 2 * rampup_delay_ms_)
      rampup_delay_ms_ = std::min(options_.max_rampup_delay_ms, rampup_delay_ms_ * 2);
    last_overuse_ms_ = now_ms;
    RTC_LOG(LS_INFO) << "CPU overuse detected, encode usage " << *usage << "%.";
    // The old frames describe the size we are leaving.
    samples_.clear();
    // Usage is now unknown until enough new frames arrive, and checks before then leave the streak
    // count as it is.
    interval_sum_us_ = encode_sum_us_ = 0;
    observer_->AdaptDown();
    return;
  }
  // A measured value below the high threshold breaks the streak.
  checks_above_threshold_ = 0;
  if (*usage >= options_.low_encode_usage_threshold_percent) return;
  if (!last_overuse_ms_) return;  // nothing was taken away
  if (now_ms - *last_overuse_ms_ < rampup_delay_ms_) return;
  // Successive steps up are spaced by the same delay.
  if (last_underuse_ms_ && now_ms - *last_underuse_ms_ < rampup_delay_ms_) return;
  last_underuse_ms_ = now_ms;
  RTC_LOG(LS_INFO) << "CPU underuse detected, encode usage " << *usage << "%.";
  samples_.clear();
  interval_sum_us_ = encode_sum_us_ = 0;
  // Comes last because the observer may stop or destroy the detector.
  observer_->AdaptUp();
}

}  // namespace webrtc
