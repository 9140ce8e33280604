#include "modules/remote_bitrate_estimator/overuse_detector.h"

#include <algorithm>
#include <cmath>

namespace webrtc {
namespace {

constexpr double kMaxAdaptOffset = 15.0;
constexpr int64_t kMaxTimeDeltaMs = 100;

}  // namespace

BandwidthUsage OveruseDetector::Detect(double modified_trend, double ts_delta_ms,
                                       int64_t now_ms) {
  if (modified_trend > threshold_) {
    if (time_over_using_ms_ < 0) {
      // Assume the overuse started halfway through the span.
      time_over_using_ms_ = ts_delta_ms / 2;
    } else {
      time_over_using_ms_ += ts_delta_ms;
    }
    ++overuse_counter_;
    if (time_over_using_ms_ > kOverusingTimeThresholdMs && overuse_counter_ > 1 &&
        modified_trend >= prev_trend_) {
      time_over_using_ms_ = 0;
      overuse_counter_ = 0;
      hypothesis_ = BandwidthUsage::kBwOverusing;
    }
  } else if (modified_trend < -threshold_) {
    time_over_using_ms_ = -1;
    overuse_counter_ = 0;
    hypothesis_ = BandwidthUsage::kBwUnderusing;
  } else {
    time_over_using_ms_ = -1;
    overuse_counter_ = 0;
    hypothesis_ = BandwidthUsage::kBwNormal;
  }
  prev_trend_ = modified_trend;
  UpdateThreshold(modified_trend, now_ms);
  return hypothesis_;
}

void OveruseDetector::UpdateThreshold(double modified_trend, int64_t now_ms) {
  if (!last_update_ms_)
    last_update_ms_ = now_ms;
  const double abs_trend = std::fabs(modified_trend);
  // A spike far beyond the threshold (a route change, a burst) is not
  // allowed to drag it up.
  if (abs_trend > threshold_ + kMaxAdaptOffset) {
    last_update_ms_ = now_ms;
    return;
  }
  const double k = abs_trend < threshold_ ? kDown : kUp;
  const int64_t dt_ms = std::min(std::max<int64_t>(now_ms - *last_update_ms_, 0), kMaxTimeDeltaMs);
  threshold_ += k * (abs_trend - threshold_) * static_cast<double>(dt_ms);
  threshold_ = std::clamp(threshold_, kMinThreshold, kMaxThreshold);
  last_update_ms_ = now_ms;
}

}  // namespace webrtc
