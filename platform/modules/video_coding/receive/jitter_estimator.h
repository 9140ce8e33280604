#ifndef MODULES_VIDEO_CODING_RECEIVE_JITTER_ESTIMATOR_H_
#define MODULES_VIDEO_CODING_RECEIVE_JITTER_ESTIMATOR_H_

#include <cstdint>
#include <optional>

namespace webrtc {

// Estimates how much extra delay the receiver needs so that frames arrive
// before they are due. A two-state Kalman filter models a frame's extra
// delay (arrival spacing minus send spacing) as slope x (size change) +
// offset: the slope is the inverse of the link's capacity, and what the
// model does not explain is noise. The estimate covers a frame of the
// largest recent size plus a margin of the noise.
//
// With NACK in use the RTT is added once retransmissions are common. A
// second, slower RTT filter is kept for the long-RTT rule. Time comes from
// rtc::TimeMicros(). Single-threaded.
class JitterEstimator {
 public:
  static constexpr int kNackLimit = 3;
  static constexpr int64_t kNackCountTimeoutUs = 15000000;
  static constexpr double kOsJitterMs = 10.0;
  static constexpr int64_t kLongRttMs = 51;

  // `fec_version_2` unset reads the trial; the kill switch for the reduced
  // delay likewise.
  explicit JitterEstimator(std::optional<bool> fec_version_2 = std::nullopt,
                           std::optional<bool> reduced_delay = std::nullopt);

  void Reset();

  // One received frame: its extra delay in ms and its size in bytes.
  // Frames known to be incomplete move the noise estimate only.
  void UpdateEstimate(int64_t frame_delay_ms, uint32_t frame_size_bytes, bool incomplete = false);

  // A frame needed a retransmission.
  void FrameNacked();
  void UpdateRtt(int64_t rtt_ms);

  // The delay to plan for in ms. The RTT term, when NACK is common, is
  // rtt x `rtt_multiplier`, at most `rtt_mult_add_cap_ms` when given.
  int GetJitterEstimate(double rtt_multiplier, std::optional<double> rtt_mult_add_cap_ms);

  // A running mean and variance of the frame delays seen; a late frame's
  // delay may be taken back out of it.
  void RemoveDelaySample(double delay_ms);
  int64_t delay_sample_count() const { return delay_count_; }
  double delay_mean() const { return delay_mean_; }
  double delay_variance() const { return delay_count_ > 1 ? delay_m2_ / (delay_count_ - 1) : 0; }

  double slope() const { return theta_[0]; }
  double offset() const { return theta_[1]; }
  double noise_variance() const { return var_noise_; }
  int nack_count() const { return nack_count_; }
  double frame_rate() const;

 private:
  void KalmanUpdate(double frame_delay_ms, double delta_size_bytes);
  void NoiseUpdate(double residual_ms);
  double NoiseThreshold() const;
  double CalculateEstimate();
  void AddDelaySample(double delay_ms);

  const bool fec_version_2_;
  const bool reduced_delay_;

  double theta_[2];
  double theta_cov_[2][2];
  double avg_frame_size_;
  double var_frame_size_;
  double max_frame_size_;
  double prev_frame_size_;
  bool have_prev_frame_size_;
  double avg_noise_;
  double var_noise_;
  double alpha_count_;
  double prev_estimate_;
  double filtered_estimate_;
  int64_t sample_count_;

  int nack_count_;
  int64_t last_nack_us_;
  double rtt_filtered_ms_;
  int64_t rtt_samples_;
  double long_rtt_filtered_ms_;
  int64_t long_rtt_samples_;

  // Frame spacing, for the frame rate.
  int64_t last_update_us_;
  double avg_frame_interval_us_;

  int64_t delay_count_ = 0;
  double delay_mean_ = 0;
  double delay_m2_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_RECEIVE_JITTER_ESTIMATOR_H_
