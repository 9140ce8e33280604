#include "modules/congestion_controller/delay_based_bwe.h"

namespace webrtc {
namespace {

// A gap this long in the feedback makes the old groups meaningless.
constexpr int64_t kStreamTimeOutMs = 2000;

}  // namespace

DelayBasedBwe::DelayBasedBwe() = default;

void DelayBasedBwe::SetStartBitrate(int64_t start_bitrate_bps) {
  rate_control_.SetStartBitrate(start_bitrate_bps);
}

void DelayBasedBwe::SetMinBitrate(int64_t min_bitrate_bps) {
  rate_control_.SetMinBitrate(min_bitrate_bps);
}

std::optional<int64_t> DelayBasedBwe::LatestEstimate() const {
  if (!rate_control_.ValidEstimate())
    return std::nullopt;
  return rate_control_.LatestEstimate();
}

void DelayBasedBwe::IncomingPacket(const PacketResult& packet, int64_t now_ms) {
  if (!last_seen_packet_ms_ || now_ms - *last_seen_packet_ms_ > kStreamTimeOutMs) {
    inter_arrival_ = InterArrival();
    detector_ = TrendlineEstimator();
  }
  last_seen_packet_ms_ = now_ms;
  InterArrival::Deltas deltas;
  if (inter_arrival_.ComputeDeltas(packet.sent.send_time_ms * 1000, *packet.arrival_time_ms * 1000,
                                   now_ms * 1000, packet.sent.size_bytes, &deltas)) {
    detector_.Update(deltas.arrival_delta_us / 1000.0, deltas.send_delta_us / 1000.0,
                     *packet.arrival_time_ms);
  }
}

DelayBasedBwe::Result DelayBasedBwe::IncomingPacketFeedback(
    const TransportPacketsFeedback& feedback, std::optional<int64_t> acked_bitrate_bps,
    int64_t now_ms) {
  Result result;
  const std::vector<PacketResult> packets = feedback.SortedByArrival();
  if (packets.empty())
    return result;
  bool overusing_seen = false;
  for (const PacketResult& packet : packets) {
    IncomingPacket(packet, now_ms);
    overusing_seen |= detector_.State() == BandwidthUsage::kBwOverusing;
  }
  const BandwidthUsage state =
      overusing_seen ? BandwidthUsage::kBwOverusing : detector_.State();

  if (state == BandwidthUsage::kBwOverusing) {
    if (acked_bitrate_bps && rate_control_.TimeToReduceFurther(now_ms, *acked_bitrate_bps)) {
      result.updated = UpdateEstimate(now_ms, acked_bitrate_bps, state, &result.target_bitrate_bps);
    } else if (!acked_bitrate_bps && rate_control_.InitialTimeToReduceFurther(now_ms)) {
      // No throughput yet to back off from: halve.
      rate_control_.SetEstimate(rate_control_.LatestEstimate() / 2, now_ms);
      result.updated = true;
      result.target_bitrate_bps = rate_control_.LatestEstimate();
    }
  } else {
    result.updated = UpdateEstimate(now_ms, acked_bitrate_bps, state, &result.target_bitrate_bps);
    result.recovered_from_overuse = prev_state_ == BandwidthUsage::kBwOverusing;
  }
  prev_state_ = state;
  return result;
}

bool DelayBasedBwe::UpdateEstimate(int64_t now_ms, std::optional<int64_t> acked_bitrate_bps,
                                   BandwidthUsage state, int64_t* target_bps) {
  RateControlInput input;
  input.bw_state = state;
  input.estimated_throughput_bps = acked_bitrate_bps;
  *target_bps = rate_control_.Update(input, now_ms);
  return rate_control_.ValidEstimate();
}

}  // namespace webrtc
