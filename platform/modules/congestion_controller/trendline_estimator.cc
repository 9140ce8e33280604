#include "modules/congestion_controller/trendline_estimator.h"

#include <algorithm>

namespace webrtc {

TrendlineEstimator::TrendlineEstimator(size_t window_size)
    : window_size_(std::max<size_t>(window_size, 2)) {}

std::optional<double> TrendlineEstimator::LinearFitSlope(
    const std::deque<std::pair<double, double>>& points) {
  if (points.size() < 2)
    return std::nullopt;
  double sum_x = 0, sum_y = 0;
  for (const auto& p : points) {
    sum_x += p.first;
    sum_y += p.second;
  }
  const double x_avg = sum_x / points.size();
  const double y_avg = sum_y / points.size();
  double numerator = 0, denominator = 0;
  for (const auto& p : points) {
    numerator += (p.first - x_avg) * (p.second - y_avg);
    denominator += (p.first - x_avg) * (p.first - x_avg);
  }
  if (denominator == 0)
    return std::nullopt;
  return numerator / denominator;
}

void TrendlineEstimator::Update(double recv_delta_ms, double send_delta_ms,
                                int64_t arrival_time_ms) {
  const double delta_ms = recv_delta_ms - send_delta_ms;
  num_of_deltas_ = std::min(num_of_deltas_ + 1, kDeltaCounterMax);
  if (!first_arrival_time_ms_)
    first_arrival_time_ms_ = arrival_time_ms;

  accumulated_delay_ms_ += delta_ms;
  smoothed_delay_ms_ = kDefaultSmoothingCoef * smoothed_delay_ms_ +
                       (1 - kDefaultSmoothingCoef) * accumulated_delay_ms_;
  delay_hist_.emplace_back(static_cast<double>(arrival_time_ms - *first_arrival_time_ms_),
                           smoothed_delay_ms_);
  if (delay_hist_.size() > window_size_)
    delay_hist_.pop_front();

  // Until the window fills, keep the last trend (initially flat).
  if (delay_hist_.size() == window_size_) {
    if (std::optional<double> slope = LinearFitSlope(delay_hist_))
      trend_ = *slope;
  }
  const double modified_trend =
      std::min(num_of_deltas_, kMaxDeltasForTrend) * trend_.value_or(0.0) * kDefaultThresholdGain;
  detector_.Detect(modified_trend, send_delta_ms, arrival_time_ms);
}

}  // namespace webrtc
