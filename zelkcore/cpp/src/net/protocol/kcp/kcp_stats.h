#ifndef NET_PROTOCOL_KCP_KCP_STATS_H_
#define NET_PROTOCOL_KCP_KCP_STATS_H_

#include <cstdint>

namespace zelk {

// What one conversation accumulated since the statistics were last taken.
// Round-trips come only from loss-tells.
struct KcpStats {
  static constexpr uint32_t kNoMinRtt = 60000;

  uint32_t min_rtt = kNoMinRtt;
  uint32_t max_rtt = 0;
  uint32_t rtt_sum = 0;
  uint32_t rtt_samples = 0;
  uint32_t datagrams_emitted = 0;
  uint32_t datagrams_received = 0;
  uint32_t retransmissions = 0;  // fast and timeout
  uint32_t extra_copies = 0;     // redundant copies of retransmissions
  uint32_t bytes_received = 0;
};

}  // namespace zelk

#endif  // NET_PROTOCOL_KCP_KCP_STATS_H_
