#include "modules/remote_bitrate_estimator/overuse_estimator.h"

#include <algorithm>
#include <cmath>

namespace webrtc {
namespace {

constexpr int kMaxDeltas = 1000;
constexpr double kNoiseAlpha = 0.01;

}  // namespace

OveruseEstimator::OveruseEstimator()
    : slope_(8.0 / 512.0), e_{{100.0, 0.0}, {0.0, 1e-1}}, process_noise_{1e-13, 1e-3} {}

void OveruseEstimator::Update(double t_delta_ms, double ts_delta_ms, int64_t size_delta,
                              BandwidthUsage current_hypothesis) {
  num_of_deltas_ = std::min(num_of_deltas_ + 1, kMaxDeltas);
  const double t_ts_delta = t_delta_ms - ts_delta_ms;
  const double fs_delta = static_cast<double>(size_delta);

  e_[0][0] += process_noise_[0];
  e_[1][1] += process_noise_[1];
  // Let the offset move faster while the verdict and its direction disagree.
  if ((current_hypothesis == BandwidthUsage::kBwOverusing && offset_ < prev_offset_) ||
      (current_hypothesis == BandwidthUsage::kBwUnderusing && offset_ > prev_offset_)) {
    e_[1][1] += 10 * process_noise_[1];
  }

  const double h[2] = {fs_delta, 1.0};
  const double eh[2] = {e_[0][0] * h[0] + e_[0][1] * h[1], e_[1][0] * h[0] + e_[1][1] * h[1]};
  const double residual = t_ts_delta - slope_ * h[0] - offset_;

  const bool stable = current_hypothesis == BandwidthUsage::kBwNormal;
  const double max_residual = 3.0 * std::sqrt(var_noise_);
  // Outliers only move the noise estimate by as much as a 3-sigma sample.
  UpdateNoiseEstimate(std::clamp(residual, -max_residual, max_residual), ts_delta_ms, stable);

  const double denom = var_noise_ + h[0] * eh[0] + h[1] * eh[1];
  const double k[2] = {eh[0] / denom, eh[1] / denom};
  const double ikh[2][2] = {{1.0 - k[0] * h[0], -k[0] * h[1]}, {-k[1] * h[0], 1.0 - k[1] * h[1]}};
  const double e00 = e_[0][0], e01 = e_[0][1], e10 = e_[1][0], e11 = e_[1][1];
  e_[0][0] = e00 * ikh[0][0] + e10 * ikh[0][1];
  e_[0][1] = e01 * ikh[0][0] + e11 * ikh[0][1];
  e_[1][0] = e00 * ikh[1][0] + e10 * ikh[1][1];
  e_[1][1] = e01 * ikh[1][0] + e11 * ikh[1][1];
  // Covariance must stay positive; start over if rounding broke it.
  if (!(e_[0][0] + e_[1][1] >= 0 && e_[0][0] * e_[1][1] - e_[0][1] * e_[1][0] >= 0 &&
        e_[0][0] >= 0)) {
    e_[0][0] = 100.0;
    e_[0][1] = e_[1][0] = 0.0;
    e_[1][1] = 1e-1;
  }

  slope_ += k[0] * residual;
  prev_offset_ = offset_;
  offset_ += k[1] * residual;
}

void OveruseEstimator::UpdateNoiseEstimate(double residual, double ts_delta_ms,
                                           bool stable_state) {
  if (!stable_state)
    return;
  // Scaled to the send spacing so the memory is about the same in time.
  const double beta = std::pow(1 - kNoiseAlpha, std::max(ts_delta_ms, 1.0) * 30.0 / 1000.0);
  avg_noise_ = beta * avg_noise_ + (1 - beta) * residual;
  var_noise_ = beta * var_noise_ + (1 - beta) * (avg_noise_ - residual) * (avg_noise_ - residual);
  var_noise_ = std::max(var_noise_, 1.0);
}

}  // namespace webrtc
