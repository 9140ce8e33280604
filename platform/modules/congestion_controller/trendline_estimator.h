#ifndef MODULES_CONGESTION_CONTROLLER_TRENDLINE_ESTIMATOR_H_
#define MODULES_CONGESTION_CONTROLLER_TRENDLINE_ESTIMATOR_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "modules/remote_bitrate_estimator/bwe_defines.h"
#include "modules/remote_bitrate_estimator/overuse_detector.h"

namespace webrtc {

// Fits a line through the smoothed accumulated one-way delay variation of
// the last packet groups; a rising line means a queue is building. The
// slope, scaled by the sample count and a gain, goes to the overuse
// detector.
class TrendlineEstimator {
 public:
  static constexpr size_t kDefaultWindowSize = 20;
  static constexpr double kDefaultSmoothingCoef = 0.9;
  static constexpr double kDefaultThresholdGain = 4.0;
  static constexpr int kDeltaCounterMax = 1000;
  static constexpr int kMaxDeltasForTrend = 60;

  explicit TrendlineEstimator(size_t window_size = kDefaultWindowSize);

  // One pair of groups: their arrival and send spacings (ms), the arrival
  // time of the newer one (ms).
  void Update(double recv_delta_ms, double send_delta_ms, int64_t arrival_time_ms);

  BandwidthUsage State() const { return detector_.State(); }
  // Slope of the last fit; nothing before the window first filled.
  std::optional<double> trend() const { return trend_; }
  double threshold() const { return detector_.threshold(); }

  // Least-squares slope of (x, y) points; nothing when all x are equal.
  static std::optional<double> LinearFitSlope(const std::deque<std::pair<double, double>>& points);

 private:
  size_t window_size_;
  int num_of_deltas_ = 0;
  std::optional<int64_t> first_arrival_time_ms_;
  double accumulated_delay_ms_ = 0.0;
  double smoothed_delay_ms_ = 0.0;
  std::deque<std::pair<double, double>> delay_hist_;
  std::optional<double> trend_;
  OveruseDetector detector_;
};

}  // namespace webrtc

#endif  // MODULES_CONGESTION_CONTROLLER_TRENDLINE_ESTIMATOR_H_
