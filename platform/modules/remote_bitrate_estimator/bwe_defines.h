#ifndef MODULES_REMOTE_BITRATE_ESTIMATOR_BWE_DEFINES_H_
#define MODULES_REMOTE_BITRATE_ESTIMATOR_BWE_DEFINES_H_

#include <cstdint>
#include <optional>

namespace webrtc {

// What the delay detectors conclude about the path.
enum class BandwidthUsage { kBwNormal, kBwUnderusing, kBwOverusing };

const char* BandwidthUsageName(BandwidthUsage usage);

// One step of the rate controller: the detector's verdict and, when known,
// the throughput the receiver actually saw.
struct RateControlInput {
  BandwidthUsage bw_state = BandwidthUsage::kBwNormal;
  std::optional<int64_t> estimated_throughput_bps;
};

constexpr int64_t kDefaultMinBitrateBps = 5000;
constexpr int64_t kDefaultMaxBitrateBps = 30000000;

}  // namespace webrtc

#endif  // MODULES_REMOTE_BITRATE_ESTIMATOR_BWE_DEFINES_H_
