#include "modules/congestion_controller/acknowledged_bitrate_estimator.h"

#include <algorithm>

namespace webrtc {

AcknowledgedBitrateEstimator::AcknowledgedBitrateEstimator()
    : rate_(kWindowMs, RateStatistics::kBpsScale) {}

void AcknowledgedBitrateEstimator::IncomingPacketFeedbackVector(
    const std::vector<PacketResult>& packets) {
  for (const PacketResult& packet : packets) {
    if (!packet.received())
      continue;
    // The window slides on arrival times, which must not go back.
    const int64_t t = last_arrival_ms_ ? std::max(*last_arrival_ms_, *packet.arrival_time_ms)
                                       : *packet.arrival_time_ms;
    rate_.Update(static_cast<int64_t>(packet.sent.size_bytes), t);
    last_arrival_ms_ = t;
  }
}

std::optional<int64_t> AcknowledgedBitrateEstimator::bitrate_bps() const {
  if (!last_arrival_ms_)
    return std::nullopt;
  return rate_.Rate(*last_arrival_ms_);
}

}  // namespace webrtc
