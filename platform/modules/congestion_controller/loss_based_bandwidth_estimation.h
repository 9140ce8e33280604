#ifndef MODULES_CONGESTION_CONTROLLER_LOSS_BASED_BANDWIDTH_ESTIMATION_H_
#define MODULES_CONGESTION_CONTROLLER_LOSS_BASED_BANDWIDTH_ESTIMATION_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace webrtc {

// The send-side estimate from receiver-reported loss, capped by the
// delay-based estimate and the receiver's REMB: below 2 % loss it grows 8 %
// over the lowest value of the last second; above 10 % it drops by half
// the loss rate, once per report and at most once per 300 ms plus an RTT;
// in between it holds.
class LossBasedBandwidthEstimation {
 public:
  static constexpr double kLowLossThreshold = 0.02;
  static constexpr double kHighLossThreshold = 0.10;
  static constexpr int kLimitNumPackets = 20;
  static constexpr int64_t kBweDecreaseIntervalMs = 300;
  static constexpr int64_t kBweIncreaseIntervalMs = 1000;

  LossBasedBandwidthEstimation();

  void SetBitrates(std::optional<int64_t> start_bps, int64_t min_bps, int64_t max_bps);
  void SetSendBitrate(int64_t bitrate_bps, int64_t now_ms);

  // A receiver report: loss fraction in 1/256, and the packets it covers.
  void UpdatePacketsLost(int fraction_lost_q8, int64_t number_of_packets, int64_t now_ms);
  void UpdateRtt(int64_t rtt_ms) { last_rtt_ms_ = rtt_ms; }
  void UpdateDelayBasedEstimate(int64_t bitrate_bps, int64_t now_ms);
  void UpdateReceiverEstimate(int64_t bitrate_bps, int64_t now_ms);
  void UpdateEstimate(int64_t now_ms);

  int64_t target_rate_bps() const { return current_bitrate_bps_; }
  double loss_ratio() const { return last_fraction_loss_q8_ / 256.0; }
  int64_t rtt_ms() const { return last_rtt_ms_; }

 private:
  void UpdateMinHistory(int64_t now_ms);
  void ApplyTarget(int64_t bitrate_bps, int64_t now_ms);
  int64_t Capped(int64_t bitrate_bps) const;

  int64_t current_bitrate_bps_;
  int64_t min_bitrate_bps_;
  int64_t max_bitrate_bps_;
  std::optional<int64_t> delay_based_bps_;
  std::optional<int64_t> receiver_limit_bps_;
  // Accumulates loss until enough packets are covered.
  int64_t lost_packets_q8_ = 0;
  int64_t expected_packets_ = 0;
  bool has_decided_on_loss_ = false;
  bool decreased_since_last_report_ = false;
  int last_fraction_loss_q8_ = 0;
  std::optional<int64_t> last_loss_feedback_ms_;
  std::optional<int64_t> last_decrease_ms_;
  int64_t last_rtt_ms_ = 0;
  std::deque<std::pair<int64_t, int64_t>> min_bitrate_history_;  // (time, bps)
};

}  // namespace webrtc

#endif  // MODULES_CONGESTION_CONTROLLER_LOSS_BASED_BANDWIDTH_ESTIMATION_H_
