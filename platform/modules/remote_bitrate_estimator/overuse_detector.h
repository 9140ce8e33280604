#ifndef MODULES_REMOTE_BITRATE_ESTIMATOR_OVERUSE_DETECTOR_H_
#define MODULES_REMOTE_BITRATE_ESTIMATOR_OVERUSE_DETECTOR_H_

#include <cstdint>
#include <optional>

#include "modules/remote_bitrate_estimator/bwe_defines.h"

namespace webrtc {

// Compares a delay trend with a threshold that adapts to it: slowly up
// when the trend runs above, faster back down, so that a competing flow's
// steady queue does not starve us yet real growth still shows. Overuse is
// declared only when the trend stays above for more than 10 ms over at
// least two samples and is not falling.
class OveruseDetector {
 public:
  static constexpr double kInitialThreshold = 12.5;
  static constexpr double kMinThreshold = 6.0;
  static constexpr double kMaxThreshold = 600.0;
  static constexpr double kUp = 0.0087;
  static constexpr double kDown = 0.039;
  static constexpr double kOverusingTimeThresholdMs = 10.0;

  OveruseDetector() = default;

  // `modified_trend` is the trend already scaled by the caller's gain;
  // `ts_delta_ms` the send-time span it covers.
  BandwidthUsage Detect(double modified_trend, double ts_delta_ms, int64_t now_ms);
  BandwidthUsage State() const { return hypothesis_; }
  double threshold() const { return threshold_; }

 private:
  void UpdateThreshold(double modified_trend, int64_t now_ms);

  double threshold_ = kInitialThreshold;
  std::optional<int64_t> last_update_ms_;
  double prev_trend_ = 0.0;
  double time_over_using_ms_ = -1.0;
  int overuse_counter_ = 0;
  BandwidthUsage hypothesis_ = BandwidthUsage::kBwNormal;
};

}  // namespace webrtc

#endif  // MODULES_REMOTE_BITRATE_ESTIMATOR_OVERUSE_DETECTOR_H_
