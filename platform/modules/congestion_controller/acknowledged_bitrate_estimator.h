#ifndef MODULES_CONGESTION_CONTROLLER_ACKNOWLEDGED_BITRATE_ESTIMATOR_H_
#define MODULES_CONGESTION_CONTROLLER_ACKNOWLEDGED_BITRATE_ESTIMATOR_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "modules/congestion_controller/include/network_types.h"
#include "modules/rtp_rtcp/source/rate_statistics.h"

namespace webrtc {

// The rate at which the receiver got our packets, measured over their
// arrival times: what the path actually carries, which back-offs start
// from.
class AcknowledgedBitrateEstimator {
 public:
  static constexpr int64_t kWindowMs = 500;

  AcknowledgedBitrateEstimator();

  // Received packets in arrival order.
  void IncomingPacketFeedbackVector(const std::vector<PacketResult>& packets);
  std::optional<int64_t> bitrate_bps() const;

 private:
  RateStatistics rate_;
  std::optional<int64_t> last_arrival_ms_;
};

}  // namespace webrtc

#endif  // MODULES_CONGESTION_CONTROLLER_ACKNOWLEDGED_BITRATE_ESTIMATOR_H_
