#ifndef MODULES_REMOTE_BITRATE_ESTIMATOR_REMOTE_BITRATE_ESTIMATOR_ABS_SEND_TIME_H_
#define MODULES_REMOTE_BITRATE_ESTIMATOR_REMOTE_BITRATE_ESTIMATOR_ABS_SEND_TIME_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "modules/remote_bitrate_estimator/aimd_rate_control.h"
#include "modules/remote_bitrate_estimator/inter_arrival.h"
#include "modules/remote_bitrate_estimator/overuse_detector.h"
#include "modules/remote_bitrate_estimator/overuse_estimator.h"
#include "modules/rtp_rtcp/source/rate_statistics.h"

namespace webrtc {

class RemoteBitrateObserver {
 public:
  virtual ~RemoteBitrateObserver() = default;
  // The receive estimate changed, for the streams listed.
  virtual void OnReceiveBitrateChanged(const std::vector<uint32_t>& ssrcs,
                                       uint32_t bitrate_bps) = 0;
};

// Receive-side estimate from the abs-send-time extension: groups packets
// by their sender timestamps, filters the delay variation, detects
// overuse and drives an AIMD controller whose value the receiver reports
// back as REMB. Arrival times are milliseconds of the caller's clock.
class RemoteBitrateEstimatorAbsSendTime {
 public:
  static constexpr int64_t kStreamTimeoutMs = 2000;
  static constexpr int64_t kUpdateIntervalMs = 250;

  explicit RemoteBitrateEstimatorAbsSendTime(RemoteBitrateObserver* observer);

  void IncomingPacket(int64_t arrival_time_ms, size_t payload_size, uint32_t ssrc,
                      uint32_t abs_send_time_24bits);
  // Forgets streams silent for kStreamTimeoutMs.
  void Process(int64_t now_ms);
  void RemoveStream(uint32_t ssrc);
  void OnRttUpdate(int64_t avg_rtt_ms);
  void SetMinBitrate(int64_t min_bitrate_bps);

  // False before the first valid estimate.
  bool LatestEstimate(std::vector<uint32_t>* ssrcs, uint32_t* bitrate_bps) const;
  BandwidthUsage detector_state() const { return detector_.State(); }

  // Unwrapped 6.18 fixed-point send time to microseconds.
  static int64_t SendTimeTicksToUs(int64_t ticks);

 private:
  int64_t UnwrapSendTimeUs(uint32_t abs_send_time_24bits);
  std::vector<uint32_t> Ssrcs() const;
  void ResetSendTimeUnwrap();

  RemoteBitrateObserver* const observer_;
  InterArrival inter_arrival_;
  OveruseEstimator estimator_;
  OveruseDetector detector_;
  AimdRateControl remote_rate_;
  RateStatistics incoming_bitrate_;
  std::map<uint32_t, int64_t> ssrcs_;  // last arrival per stream
  std::optional<int64_t> last_update_ms_;
  std::optional<uint32_t> last_send_time_24bits_;
  int64_t unwrapped_send_ticks_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_REMOTE_BITRATE_ESTIMATOR_REMOTE_BITRATE_ESTIMATOR_ABS_SEND_TIME_H_
