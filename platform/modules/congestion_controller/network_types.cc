#include "modules/congestion_controller/include/network_types.h"

#include <algorithm>

namespace webrtc {

std::vector<PacketResult> TransportPacketsFeedback::ReceivedWithSendInfo() const {
  std::vector<PacketResult> out;
  for (const PacketResult& p : packets) {
    if (p.received())
      out.push_back(p);
  }
  return out;
}

std::vector<PacketResult> TransportPacketsFeedback::SortedByArrival() const {
  std::vector<PacketResult> out = ReceivedWithSendInfo();
  std::stable_sort(out.begin(), out.end(), [](const PacketResult& a, const PacketResult& b) {
    if (*a.arrival_time_ms != *b.arrival_time_ms)
      return *a.arrival_time_ms < *b.arrival_time_ms;
    return a.sent.sequence_number < b.sent.sequence_number;
  });
  return out;
}

size_t TransportPacketsFeedback::LostCount() const {
  return static_cast<size_t>(std::count_if(packets.begin(), packets.end(),
                                           [](const PacketResult& p) { return !p.received(); }));
}

}  // namespace webrtc
