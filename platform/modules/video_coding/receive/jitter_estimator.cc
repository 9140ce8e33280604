#include "modules/video_coding/receive/jitter_estimator.h"

#include <algorithm>
#include <cmath>

#include "modules/video_coding/receive/receive_field_trials.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

constexpr double kFrameSizeFilter = 0.97;
constexpr double kMaxFrameSizeDecay = 0.9999;
constexpr double kAlphaCountMax = 400;
constexpr double kSlopeFloor = 1e-10;
constexpr double kDelayOutlierStdDevs = 15;
constexpr double kFrameSizeOutlierStdDevs = 3;
constexpr double kNoiseStdDevs = 2.33;
constexpr double kNoiseStdDevOffset = 30;
constexpr double kMaxEstimateMs = 10000;
constexpr double kAlphaReferenceFps = 30;
constexpr double kFilteredEstimateWeight = 0.05;
constexpr double kRttFilterSamples = 35;
constexpr double kLongRttFilterSamples = 200;
constexpr double kLowFps = 5;
constexpr double kHighFps = 10;
constexpr int64_t kMaxFrameIntervalUs = 5000000;

}  // namespace

JitterEstimator::JitterEstimator(std::optional<bool> fec_version_2,
                                 std::optional<bool> reduced_delay)
    : fec_version_2_(fec_version_2 ? *fec_version_2 : IsFecVersion2()),
      reduced_delay_(reduced_delay
                         ? *reduced_delay
                         : !field_trial::IsEnabled("WebRTC-ReducedJitterDelayKillSwitch")) {
  Reset();
}

void JitterEstimator::Reset() {
  // A 512 kbps link to start with: bytes x this = ms.
  theta_[0] = 1.0 / (512e3 / 8e3);
  theta_[1] = 0;
  theta_cov_[0][0] = 1e-4;
  theta_cov_[0][1] = theta_cov_[1][0] = 0;
  theta_cov_[1][1] = 1e2;
  avg_frame_size_ = 500;
  var_frame_size_ = 100;
  max_frame_size_ = 500;
  prev_frame_size_ = 0;
  have_prev_frame_size_ = false;
  avg_noise_ = 0;
  var_noise_ = 4;
  alpha_count_ = 1;
  prev_estimate_ = -1;
  filtered_estimate_ = 0;
  sample_count_ = 0;
  nack_count_ = 0;
  last_nack_us_ = 0;
  rtt_filtered_ms_ = 0;
  rtt_samples_ = 0;
  long_rtt_filtered_ms_ = 0;
  long_rtt_samples_ = 0;
  last_update_us_ = 0;
  avg_frame_interval_us_ = 0;
  delay_count_ = 0;
  delay_mean_ = 0;
  delay_m2_ = 0;
}

double JitterEstimator::frame_rate() const {
  return avg_frame_interval_us_ > 0 ? 1e6 / avg_frame_interval_us_ : 0;
}

void JitterEstimator::UpdateEstimate(int64_t frame_delay_ms, uint32_t frame_size_bytes,
                                     bool incomplete) {
  if (frame_size_bytes == 0) return;
  const double size = frame_size_bytes;
  const double delay = static_cast<double>(frame_delay_ms);
  const double delta_size = have_prev_frame_size_ ? size - prev_frame_size_ : 0;
  prev_frame_size_ = size;
  have_prev_frame_size_ = true;

  const int64_t now_us = rtc::TimeMicros();
  if (last_update_us_ != 0) {
    const int64_t interval = now_us - last_update_us_;
    if (interval > kMaxFrameIntervalUs) {
      avg_frame_interval_us_ = 0;  // a pause, not a frame rate
    } else if (interval > 0) {
      avg_frame_interval_us_ =
          avg_frame_interval_us_ == 0 ? interval : 0.9 * avg_frame_interval_us_ + 0.1 * interval;
    }
  }
  last_update_us_ = now_us;

  // Incomplete frames only pull the average up: they look smaller than they were.
  if (!incomplete || size > avg_frame_size_) {
    const double avg = kFrameSizeFilter * avg_frame_size_ + (1 - kFrameSizeFilter) * size;
    if (size < avg_frame_size_ + 2 * std::sqrt(var_frame_size_)) {
      var_frame_size_ = std::max(
          kFrameSizeFilter * var_frame_size_ + (1 - kFrameSizeFilter) * (size - avg) * (size - avg),
          1.0);
    }
    avg_frame_size_ = avg;
  }
  max_frame_size_ = std::max(kMaxFrameSizeDecay * max_frame_size_, size);

  const double predicted = theta_[0] * delta_size + theta_[1];
  const double deviation = delay - predicted;
  const double limit = kDelayOutlierStdDevs * std::sqrt(var_noise_);
  if (std::fabs(deviation) < limit ||
      size > avg_frame_size_ + kFrameSizeOutlierStdDevs * std::sqrt(var_frame_size_)) {
    NoiseUpdate(deviation);
    if (!incomplete) KalmanUpdate(delay, delta_size);
  } else {
    // An outlier counts, but only as far as the limit.
    const double clamped = deviation >= 0 ? limit : -limit;
    NoiseUpdate(clamped);
    if (!incomplete) KalmanUpdate(predicted + clamped, delta_size);
  }
  AddDelaySample(delay);
  ++sample_count_;

  const double estimate = CalculateEstimate();
  filtered_estimate_ = sample_count_ == 1 ? estimate
                                          : (1 - kFilteredEstimateWeight) * filtered_estimate_ +
                                                kFilteredEstimateWeight * estimate;
}

void JitterEstimator::KalmanUpdate(double frame_delay_ms, double delta_size) {
  constexpr double kQ00 = 2.5e-10;
  constexpr double kQ11 = 1e-10;
  const double m00 = theta_cov_[0][0] + kQ00;
  const double m01 = theta_cov_[0][1];
  const double m10 = theta_cov_[1][0];
  const double m11 = theta_cov_[1][1] + kQ11;

  const double mh0 = m00 * delta_size + m01;
  const double mh1 = m10 * delta_size + m11;
  const double hmh = delta_size * mh0 + mh1;
  // Small size changes say little about the slope: trust them less.
  double sigma =
      (300 * std::exp(-std::fabs(delta_size) / max_frame_size_) + 1) * std::sqrt(var_noise_);
  sigma = std::max(sigma, 1.0);
  const double denom = hmh + sigma;
  if (!(denom > 1e-9)) return;
  const double k0 = mh0 / denom;
  const double k1 = mh1 / denom;

  const double residual = frame_delay_ms - (theta_[0] * delta_size + theta_[1]);
  theta_[0] = std::max(theta_[0] + k0 * residual, kSlopeFloor);
  theta_[1] += k1 * residual;

  theta_cov_[0][0] = std::max((1 - k0 * delta_size) * m00 - k0 * m10, 0.0);
  theta_cov_[0][1] = (1 - k0 * delta_size) * m01 - k0 * m11;
  theta_cov_[1][0] = -k1 * delta_size * m00 + (1 - k1) * m10;
  theta_cov_[1][1] = std::max(-k1 * delta_size * m01 + (1 - k1) * m11, 0.0);
}

void JitterEstimator::NoiseUpdate(double residual_ms) {
  if (alpha_count_ < kAlphaCountMax) ++alpha_count_;
  double alpha = (alpha_count_ - 1) / alpha_count_;
  // Slower streams forget per frame what faster ones forget per time.
  const double fps = frame_rate();
  if (fps > 0) alpha = std::pow(alpha, kAlphaReferenceFps / fps);
  avg_noise_ = alpha * avg_noise_ + (1 - alpha) * residual_ms;
  const double d = residual_ms - avg_noise_;
  var_noise_ = std::max(alpha * var_noise_ + (1 - alpha) * d * d, 1.0);
}

double JitterEstimator::NoiseThreshold() const {
  return std::max(kNoiseStdDevs * std::sqrt(var_noise_) - kNoiseStdDevOffset, 1.0);
}

double JitterEstimator::CalculateEstimate() {
  double estimate = theta_[0] * (max_frame_size_ - avg_frame_size_) + NoiseThreshold();
  if (estimate < 1.0) estimate = prev_estimate_ <= 0.01 ? 1.0 : prev_estimate_;
  estimate = std::min(estimate, kMaxEstimateMs);
  prev_estimate_ = estimate;
  return estimate;
}

void JitterEstimator::FrameNacked() {
  if (nack_count_ < kNackLimit) ++nack_count_;
  last_nack_us_ = rtc::TimeMicros();
}

void JitterEstimator::UpdateRtt(int64_t rtt_ms) {
  if (rtt_ms < 0) return;
  const double rtt = static_cast<double>(rtt_ms);
  rtt_samples_ = std::min<int64_t>(rtt_samples_ + 1, static_cast<int64_t>(kRttFilterSamples));
  rtt_filtered_ms_ += (rtt - rtt_filtered_ms_) / rtt_samples_;
  long_rtt_samples_ =
      std::min<int64_t>(long_rtt_samples_ + 1, static_cast<int64_t>(kLongRttFilterSamples));
  long_rtt_filtered_ms_ += (rtt - long_rtt_filtered_ms_) / long_rtt_samples_;
}

int JitterEstimator::GetJitterEstimate(double rtt_multiplier,
                                       std::optional<double> rtt_mult_add_cap_ms) {
  const int64_t now_us = rtc::TimeMicros();
  if (last_nack_us_ != 0 && now_us - last_nack_us_ > kNackCountTimeoutUs) {
    nack_count_ = 0;
    long_rtt_filtered_ms_ = 0;
    long_rtt_samples_ = 0;
  }

  double jitter = std::max(filtered_estimate_, CalculateEstimate() + kOsJitterMs);
  const bool nack_common = nack_count_ >= kNackLimit;
  if (nack_common) {
    double rtt_term = rtt_filtered_ms_ * rtt_multiplier;
    if (rtt_mult_add_cap_ms) rtt_term = std::min(rtt_term, *rtt_mult_add_cap_ms);
    jitter += rtt_term;
  }

  if (reduced_delay_) {
    if (!fec_version_2_ && nack_common && rtt_filtered_ms_ >= kLongRttMs) {
      jitter += long_rtt_filtered_ms_;
    } else {
      const double fps = frame_rate();
      // Slow streams have time between frames to absorb jitter.
      if (fps > 0 && fps < kLowFps) {
        jitter = 0;
      } else if (fps >= kLowFps && fps < kHighFps) {
        jitter *= (fps - kLowFps) / (kHighFps - kLowFps);
      }
    }
  }
  return static_cast<int>(std::max(jitter, 0.0) + 0.5);
}

void JitterEstimator::AddDelaySample(double delay_ms) {
  ++delay_count_;
  const double old_mean = delay_mean_;
  delay_mean_ += (delay_ms - old_mean) / delay_count_;
  delay_m2_ += (delay_ms - old_mean) * (delay_ms - delay_mean_);
}

void JitterEstimator::RemoveDelaySample(double delay_ms) {
  if (delay_count_ <= 1) {
    delay_count_ = 0;
    delay_mean_ = 0;
    delay_m2_ = 0;
    return;
  }
  const double new_mean = (delay_count_ * delay_mean_ - delay_ms) / (delay_count_ - 1);
  delay_m2_ = std::max(delay_m2_ - (delay_ms - delay_mean_) * (delay_ms - new_mean), 0.0);
  delay_mean_ = new_mean;
  --delay_count_;
}

}  // namespace webrtc
