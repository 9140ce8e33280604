#ifndef MODULES_REMOTE_BITRATE_ESTIMATOR_AIMD_RATE_CONTROL_H_
#define MODULES_REMOTE_BITRATE_ESTIMATOR_AIMD_RATE_CONTROL_H_

#include <cstdint>
#include <optional>

#include "modules/remote_bitrate_estimator/bwe_defines.h"

namespace webrtc {

// Additive-increase, multiplicative-decrease control of a bitrate from the
// verdicts of a delay detector. Increase is multiplicative (8 % a second)
// until a link capacity is learnt from a back-off, then about one packet
// per response time near that capacity. A back-off goes to 85 % of the
// measured throughput. All times are milliseconds the caller passes in.
class AimdRateControl {
 public:
  static constexpr double kDefaultBackoffFactor = 0.85;
  static constexpr int64_t kDefaultRttMs = 200;
  static constexpr int64_t kInitializationTimeMs = 5000;

  AimdRateControl();

  // Minimum the control never goes below; the receive side's configured
  // floor is set here.
  void SetMinBitrate(int64_t min_bitrate_bps);
  int64_t min_bitrate_bps() const { return min_configured_bitrate_bps_; }
  void SetMaxBitrate(int64_t max_bitrate_bps);
  void SetStartBitrate(int64_t start_bitrate_bps);
  void SetRtt(int64_t rtt_ms) { rtt_ms_ = rtt_ms; }
  // Replaces the estimate, for instance after a loss-based decision.
  void SetEstimate(int64_t bitrate_bps, int64_t now_ms);

  // True once a start bitrate was given or learnt from throughput.
  bool ValidEstimate() const { return bitrate_is_initialized_; }
  int64_t LatestEstimate() const { return current_bitrate_bps_; }

  // Whether a new overuse should lower the rate again already: once per
  // RTT (clamped to 10..200 ms), or at once when the estimate is far above
  // what gets through.
  bool TimeToReduceFurther(int64_t now_ms, int64_t estimated_throughput_bps) const;
  // Before any throughput is known: a decrease at most once per second.
  bool InitialTimeToReduceFurther(int64_t now_ms) const;

  int64_t Update(const RateControlInput& input, int64_t now_ms);

  // Bits per second the additive phase adds.
  double GetNearMaxIncreaseRateBpsPerSecond() const;
  // How long the additive phase takes to climb back after a back-off.
  int64_t GetExpectedBandwidthPeriodMs() const;

  enum class State { kHold, kIncrease, kDecrease };
  State state() const { return rate_control_state_; }
  std::optional<int64_t> link_capacity_bps() const;

 private:
  void ChangeState(BandwidthUsage usage);
  void ChangeBitrate(const RateControlInput& input, int64_t now_ms);
  int64_t ClampBitrate(int64_t new_bitrate_bps) const;
  int64_t AdditiveIncrease(int64_t now_ms, int64_t last_ms) const;
  int64_t MultiplicativeIncrease(int64_t now_ms, int64_t last_ms) const;
  void UpdateLinkCapacity(int64_t throughput_bps);

  int64_t min_configured_bitrate_bps_ = kDefaultMinBitrateBps;
  int64_t max_configured_bitrate_bps_ = kDefaultMaxBitrateBps;
  int64_t current_bitrate_bps_ = kDefaultMaxBitrateBps;
  int64_t latest_throughput_bps_ = 0;
  bool bitrate_is_initialized_ = false;
  double beta_ = kDefaultBackoffFactor;
  State rate_control_state_ = State::kHold;
  std::optional<int64_t> time_last_bitrate_change_ms_;
  std::optional<int64_t> time_last_bitrate_decrease_ms_;
  std::optional<int64_t> time_first_throughput_ms_;
  int64_t rtt_ms_ = kDefaultRttMs;
  // Smoothed throughput at back-offs and its normalised variance.
  std::optional<double> link_capacity_kbps_;
  double link_capacity_var_ = 0.4;
};

}  // namespace webrtc

#endif  // MODULES_REMOTE_BITRATE_ESTIMATOR_AIMD_RATE_CONTROL_H_
