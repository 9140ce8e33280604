#ifndef MODULES_REMOTE_BITRATE_ESTIMATOR_OVERUSE_ESTIMATOR_H_
#define MODULES_REMOTE_BITRATE_ESTIMATOR_OVERUSE_ESTIMATOR_H_

#include <cstdint>

#include "modules/remote_bitrate_estimator/bwe_defines.h"

namespace webrtc {

// Kalman filter over group delay variations: the extra delay of a group is
// modelled as its size difference over the path capacity plus a queueing
// offset. The offset is what the detector watches; it grows while a queue
// builds up.
class OveruseEstimator {
 public:
  OveruseEstimator();

  // `t_delta_ms` arrival spacing, `ts_delta_ms` send spacing of two groups,
  // `size_delta` their byte difference; `current_hypothesis` the
  // detector's last verdict.
  void Update(double t_delta_ms, double ts_delta_ms, int64_t size_delta,
              BandwidthUsage current_hypothesis);

  double offset() const { return offset_; }
  double var_noise() const { return var_noise_; }
  // Samples taken so far, capped at 1000.
  int num_of_deltas() const { return num_of_deltas_; }

 private:
  void UpdateNoiseEstimate(double residual, double ts_delta_ms, bool stable_state);

  int num_of_deltas_ = 0;
  double slope_;
  double offset_ = 0.0;
  double prev_offset_ = 0.0;
  double e_[2][2];
  double process_noise_[2];
  double avg_noise_ = 0.0;
  double var_noise_ = 50.0;
};

}  // namespace webrtc

#endif  // MODULES_REMOTE_BITRATE_ESTIMATOR_OVERUSE_ESTIMATOR_H_
