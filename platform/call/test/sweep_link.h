// What the video sweep tests and the adaptation benchmark share: two
// simulcast layers at 15 fps and the forward link each phase of a sweep
// limits.
#ifndef CALL_TEST_SWEEP_LINK_H_
#define CALL_TEST_SWEEP_LINK_H_

#include <cstdint>

#include "test/network/simulated_network.h"

namespace webrtc {
namespace test {

// Lowest layer first; the receivers' own SSRCs in the same order.
constexpr uint32_t kSweepSsrcs[] = {0x1111, 0x1112};
constexpr uint32_t kSweepReceiverSsrcs[] = {0x5555, 0x5556};
constexpr int kSweepPayloadType = 96;
constexpr int kSweepFrameIntervalMs = 66;  // 15 fps

// `bps` through a 60-packet queue with 20 ms of delay; 0 leaves the rate
// unlimited.
inline BuiltInNetworkBehaviorConfig SweepLink(int64_t bps) {
  BuiltInNetworkBehaviorConfig config;
  config.queue_delay_ms = 20;
  config.link_capacity_kbps = static_cast<int>(bps / 1000);
  config.queue_length_packets = 60;
  return config;
}

}  // namespace test
}  // namespace webrtc

#endif  // CALL_TEST_SWEEP_LINK_H_
