#ifndef NET_PROTOCOL_KCP_KCP_LINK_STATS_H_
#define NET_PROTOCOL_KCP_KCP_LINK_STATS_H_

#include <cstdint>
#include <string>

namespace zelk {

// One period of link figures of a KCP conversation, as the signalling link
// report carries them.
struct KcpLinkStats {
  int protocol_type = 2;     // KCP
  std::string lost_sequence;  // "a,b,c," of datagram indices that never came
  uint32_t down_link_lost_rate = 0;
  uint32_t up_link_lost_rate = 0;
  uint32_t min_rtt = 0;
  uint32_t max_rtt = 0;
  int32_t avg_rtt = 0;
  uint32_t send_count = 0;
  uint32_t resend_count = 0;
  uint32_t duplicate_count = 0;
  uint32_t receive_count = 0;
  uint32_t receive_size = 0;
};

}  // namespace zelk

#endif  // NET_PROTOCOL_KCP_KCP_LINK_STATS_H_
