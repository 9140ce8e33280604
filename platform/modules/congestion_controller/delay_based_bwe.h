#ifndef MODULES_CONGESTION_CONTROLLER_DELAY_BASED_BWE_H_
#define MODULES_CONGESTION_CONTROLLER_DELAY_BASED_BWE_H_

#include <cstdint>
#include <optional>

#include "modules/congestion_controller/include/network_types.h"
#include "modules/congestion_controller/trendline_estimator.h"
#include "modules/remote_bitrate_estimator/aimd_rate_control.h"
#include "modules/remote_bitrate_estimator/inter_arrival.h"

namespace webrtc {

// Send-side delay-based estimate: packet groups of each feedback go
// through the inter-arrival filter and the trendline; its verdict drives
// AIMD with the acknowledged throughput.
class DelayBasedBwe {
 public:
  struct Result {
    bool updated = false;
    int64_t target_bitrate_bps = 0;
    bool recovered_from_overuse = false;
  };

  DelayBasedBwe();

  Result IncomingPacketFeedback(const TransportPacketsFeedback& feedback,
                                std::optional<int64_t> acked_bitrate_bps, int64_t now_ms);
  void OnRttUpdate(int64_t rtt_ms) { rate_control_.SetRtt(rtt_ms); }
  void SetStartBitrate(int64_t start_bitrate_bps);
  void SetMinBitrate(int64_t min_bitrate_bps);
  void SetMaxBitrate(int64_t max_bitrate_bps) { rate_control_.SetMaxBitrate(max_bitrate_bps); }
  // A lower estimate from elsewhere (loss) becomes the starting point.
  void SetEstimate(int64_t bitrate_bps, int64_t now_ms) {
    rate_control_.SetEstimate(bitrate_bps, now_ms);
  }

  std::optional<int64_t> LatestEstimate() const;
  int64_t GetExpectedBwePeriodMs() const { return rate_control_.GetExpectedBandwidthPeriodMs(); }
  BandwidthUsage state() const { return detector_.State(); }

 private:
  void IncomingPacket(const PacketResult& packet, int64_t now_ms);
  bool UpdateEstimate(int64_t now_ms, std::optional<int64_t> acked_bitrate_bps,
                      BandwidthUsage state, int64_t* target_bps);

  InterArrival inter_arrival_;
  TrendlineEstimator detector_;
  AimdRateControl rate_control_;
  BandwidthUsage prev_state_ = BandwidthUsage::kBwNormal;
  std::optional<int64_t> last_seen_packet_ms_;
};

}  // namespace webrtc

#endif  // MODULES_CONGESTION_CONTROLLER_DELAY_BASED_BWE_H_
