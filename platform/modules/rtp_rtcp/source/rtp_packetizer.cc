#include "modules/rtp_rtcp/source/rtp_packetizer.h"

namespace webrtc {

std::vector<int> RtpPacketizer::SplitAboutEqually(int payload_len,
                                                  const PayloadSizeLimits& limits) {
  std::vector<int> sizes;
  const int capacity = limits.max_payload_len;
  if (payload_len <= 0 || capacity <= 0) return sizes;
  if (payload_len <= capacity - limits.single_packet_reduction_len) {
    sizes.push_back(payload_len);
    return sizes;
  }
  if (limits.first_packet_reduction_len >= capacity ||
      limits.last_packet_reduction_len >= capacity || limits.first_packet_reduction_len < 0 ||
      limits.last_packet_reduction_len < 0) {
    return sizes;
  }
  // Count the reductions as payload, split evenly, then take them back
  // from the first and last packet.
  const int64_t total = static_cast<int64_t>(payload_len) + limits.first_packet_reduction_len +
                        limits.last_packet_reduction_len;
  int64_t num_packets = (total + capacity - 1) / capacity;
  if (num_packets < 2) num_packets = 2;
  const int64_t base = total / num_packets;
  const int64_t bigger = total % num_packets;  // the last `bigger` packets get one more byte
  for (int64_t i = 0; i < num_packets; ++i) {
    sizes.push_back(static_cast<int>(base + (i >= num_packets - bigger ? 1 : 0)));
  }
  sizes.front() -= limits.first_packet_reduction_len;
  sizes.back() -= limits.last_packet_reduction_len;
  for (int size : sizes) {
    if (size <= 0) return {};
  }
  return sizes;
}

}  // namespace webrtc
