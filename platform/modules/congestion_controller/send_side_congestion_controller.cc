#include "modules/congestion_controller/send_side_congestion_controller.h"

#include <algorithm>

#include "rtc_base/logging.h"

namespace webrtc {

SendSideCongestionController::SendSideCongestionController(const CongestionControllerConfig& config)
    : config_(config) {
  delay_based_.SetMinBitrate(config.min_bitrate_bps);
  delay_based_.SetMaxBitrate(config.max_bitrate_bps);
  delay_based_.SetStartBitrate(config.start_bitrate_bps);
  loss_based_.SetBitrates(config.start_bitrate_bps, config.min_bitrate_bps,
                          config.max_bitrate_bps);
}

void SendSideCongestionController::OnSentPacket(uint16_t transport_sequence_number, size_t size_bytes,
                                           int64_t send_time_ms) {
  feedback_adapter_.OnSentPacket(transport_sequence_number, size_bytes, send_time_ms);
}

void SendSideCongestionController::OnTransportFeedback(const rtcp::TransportFeedback& feedback,
                                                  int64_t now_ms) {
  std::optional<TransportPacketsFeedback> report =
      feedback_adapter_.ProcessTransportFeedback(feedback, now_ms);
  if (!report)
    return;
  acknowledged_.IncomingPacketFeedbackVector(report->SortedByArrival());
  const DelayBasedBwe::Result result =
      delay_based_.IncomingPacketFeedback(*report, acknowledged_.bitrate_bps(), now_ms);
  if (result.updated)
    loss_based_.UpdateDelayBasedEstimate(result.target_bitrate_bps, now_ms);
  if (delay_based_.state() == BandwidthUsage::kBwOverusing)
    OnPathLimited();
  else
    RaiseLinkCapacity();
}

void SendSideCongestionController::OnPathLimited() {
  if (const std::optional<int64_t> acked = acknowledged_.bitrate_bps())
    link_capacity_bps_ = *acked;
}

void SendSideCongestionController::RaiseLinkCapacity() {
  // More got through than when the path last pushed back: it carries that.
  const std::optional<int64_t> acked = acknowledged_.bitrate_bps();
  if (link_capacity_bps_ && acked && *acked > *link_capacity_bps_)
    link_capacity_bps_ = *acked;
}

void SendSideCongestionController::OnReceiverReport(int fraction_lost_q8, int64_t packets_expected,
                                               int64_t now_ms) {
  loss_based_.UpdatePacketsLost(fraction_lost_q8, packets_expected, now_ms);
  if (packets_expected > 0 &&
      fraction_lost_q8 / 256.0 > LossBasedBandwidthEstimation::kHighLossThreshold)
    OnPathLimited();
}

void SendSideCongestionController::OnRttUpdate(int64_t rtt_ms, int64_t /*now_ms*/) {
  if (rtt_ms <= 0)
    return;
  delay_based_.OnRttUpdate(rtt_ms);
  loss_based_.UpdateRtt(rtt_ms);
}

void SendSideCongestionController::OnRemb(int64_t bitrate_bps, int64_t now_ms) {
  loss_based_.UpdateReceiverEstimate(bitrate_bps, now_ms);
}

TargetTransferRate SendSideCongestionController::CurrentTarget(int64_t now_ms) const {
  TargetTransferRate target;
  target.at_time_ms = now_ms;
  target.target_rate_bps = loss_based_.target_rate_bps();
  // What the path was shown to carry when it last pushed back, never above
  // the target. The acknowledged rate alone would not do: a sender using
  // less than its target (small or still pictures) would see its stable
  // rate sink to its own use, which then keeps its upper layers off.
  target.stable_target_rate_bps = link_capacity_bps_
                                      ? std::min(target.target_rate_bps, *link_capacity_bps_)
                                      : target.target_rate_bps;
  target.loss_rate_ratio = loss_based_.loss_ratio();
  target.round_trip_time_ms = loss_based_.rtt_ms();
  target.bwe_period_ms = delay_based_.GetExpectedBwePeriodMs();
  return target;
}

std::optional<TargetTransferRate> SendSideCongestionController::OnProcessInterval(int64_t now_ms) {
  loss_based_.UpdateEstimate(now_ms);
  const TargetTransferRate target = CurrentTarget(now_ms);
  if (last_reported_target_bps_ && *last_reported_target_bps_ == target.target_rate_bps &&
      last_reported_loss_ == target.loss_rate_ratio &&
      last_reported_rtt_ms_ == target.round_trip_time_ms) {
    return std::nullopt;
  }
  last_reported_target_bps_ = target.target_rate_bps;
  last_reported_loss_ = target.loss_rate_ratio;
  last_reported_rtt_ms_ = target.round_trip_time_ms;
  return target;
}

}  // namespace webrtc
