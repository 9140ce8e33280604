#ifndef MODULES_CONGESTION_CONTROLLER_SEND_SIDE_CONGESTION_CONTROLLER_H_
#define MODULES_CONGESTION_CONTROLLER_SEND_SIDE_CONGESTION_CONTROLLER_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "modules/congestion_controller/acknowledged_bitrate_estimator.h"
#include "modules/congestion_controller/delay_based_bwe.h"
#include "modules/congestion_controller/include/network_types.h"
#include "modules/congestion_controller/loss_based_bandwidth_estimation.h"
#include "modules/congestion_controller/transport_feedback_adapter.h"
#include "modules/rtp_rtcp/source/rtcp_packet/transport_feedback.h"

namespace webrtc {

struct CongestionControllerConfig {
  int64_t start_bitrate_bps = 300000;
  int64_t min_bitrate_bps = 30000;
  int64_t max_bitrate_bps = 2500000;
};

// Send-side bandwidth estimation: sent packets and transport feedback feed
// the delay-based estimate, receiver reports the loss-based one, REMB caps
// both. It starts at the configured start rate and climbs from there
// without probing. Nothing here owns a clock: every input carries its time.
class SendSideCongestionController {
 public:
  explicit SendSideCongestionController(const CongestionControllerConfig& config);

  void OnSentPacket(uint16_t transport_sequence_number, size_t size_bytes, int64_t send_time_ms);
  void OnTransportFeedback(const rtcp::TransportFeedback& feedback, int64_t now_ms);
  // From an RTCP report block: loss fraction in 1/256 since the last
  // report and the packets that interval covered.
  void OnReceiverReport(int fraction_lost_q8, int64_t packets_expected, int64_t now_ms);
  void OnRttUpdate(int64_t rtt_ms, int64_t now_ms);
  void OnRemb(int64_t bitrate_bps, int64_t now_ms);
  // Periodic tick; returns the target when it changed since the last call.
  std::optional<TargetTransferRate> OnProcessInterval(int64_t now_ms);

  TargetTransferRate CurrentTarget(int64_t now_ms) const;
  std::optional<int64_t> acknowledged_bitrate_bps() const { return acknowledged_.bitrate_bps(); }
  std::optional<int64_t> delay_based_bps() const { return delay_based_.LatestEstimate(); }
  int64_t loss_based_bps() const { return loss_based_.target_rate_bps(); }
  BandwidthUsage delay_state() const { return delay_based_.state(); }
  size_t data_in_flight_bytes() const { return feedback_adapter_.data_in_flight_bytes(); }

 private:
  // Delay overuse or heavy loss: the acknowledged rate is what the path
  // carries now.
  void OnPathLimited();
  void RaiseLinkCapacity();

  const CongestionControllerConfig config_;
  TransportFeedbackAdapter feedback_adapter_;
  AcknowledgedBitrateEstimator acknowledged_;
  DelayBasedBwe delay_based_;
  LossBasedBandwidthEstimation loss_based_;
  // Unknown until the path first pushes back.
  std::optional<int64_t> link_capacity_bps_;
  std::optional<int64_t> last_reported_target_bps_;
  double last_reported_loss_ = -1;
  int64_t last_reported_rtt_ms_ = -1;
};

}  // namespace webrtc

#endif  // MODULES_CONGESTION_CONTROLLER_SEND_SIDE_CONGESTION_CONTROLLER_H_
