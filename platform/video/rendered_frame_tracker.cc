/*
 * Turns render times into gaps and judges each against the mean of earlier ones. The gap enters
 * recent_gaps_ before the freeze check, so InterframeDelayMaxMs sees freezes too, while the early
 * return keeps them out of the average.
 */
#include "video/rendered_frame_tracker.h"

#include <algorithm>

namespace webrtc {

int64_t RenderedFrameTracker::AverageIntervalMs() const {
  if (intervals_ms_.empty()) return 0;
  return interval_sum_ms_ / static_cast<int64_t>(intervals_ms_.size());
}

void RenderedFrameTracker::OnFrameRendered(int64_t now_ms) {
  if (!last_frame_ms_) {
    last_frame_ms_ = now_ms;
    return;
  }
  // A clock that steps back must not make a negative gap.
  const int64_t gap = std::max<int64_t>(0, now_ms - *last_frame_ms_);
  last_frame_ms_ = now_ms;
  recent_gaps_.push_back({now_ms, gap});
  while (!recent_gaps_.empty() && now_ms - recent_gaps_.front().end_ms > kMaxDelayWindowMs)
    recent_gaps_.pop_front();

  if (intervals_ms_.size() >= kMinIntervalsForFreeze) {
    const int64_t average = AverageIntervalMs();
    // The fixed margin decides below an average of 75 ms and the factor above it; at 75 both give
    // 225. The comparison is strict, so a gap equal to the bar is no freeze.
    if (gap > std::max(3 * average, average + kFreezeExtraMs)) {
      ++freeze_count_;
      total_freezes_duration_ms_ += static_cast<uint64_t>(gap);
      return;
    }
  }
  intervals_ms_.push_back(gap);
  interval_sum_ms_ += gap;
  if (intervals_ms_.size() > kAverageIntervals) {
    interval_sum_ms_ -= intervals_ms_.front();
    intervals_ms_.pop_front();
  }
}

int64_t RenderedFrameTracker::InterframeDelayMaxMs(int64_t now_ms) const {
  if (!last_frame_ms_) return 0;
  int64_t longest = std::max<int64_t>(0, now_ms - *last_frame_ms_);
  for (const Gap& g : recent_gaps_) {
    if (now_ms - g.end_ms <= kMaxDelayWindowMs) longest = std::max(longest, g.length_ms);
  }
  return longest;
}

}  // namespace webrtc
