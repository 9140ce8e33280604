#ifndef MODULES_CONGESTION_CONTROLLER_INCLUDE_NETWORK_TYPES_H_
#define MODULES_CONGESTION_CONTROLLER_INCLUDE_NETWORK_TYPES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace webrtc {

// A packet that left with a transport-wide sequence number.
struct SentPacketInfo {
  int64_t sequence_number = 0;  // unwrapped
  size_t size_bytes = 0;
  int64_t send_time_ms = 0;
};

// One packet a transport feedback reported on; no arrival time when the
// receiver reported it missing.
struct PacketResult {
  SentPacketInfo sent;
  std::optional<int64_t> arrival_time_ms;
  bool received() const { return arrival_time_ms.has_value(); }
};

struct TransportPacketsFeedback {
  int64_t feedback_time_ms = 0;
  size_t data_in_flight_bytes = 0;
  size_t prior_in_flight_bytes = 0;
  std::vector<PacketResult> packets;  // in sequence order

  std::vector<PacketResult> ReceivedWithSendInfo() const;
  std::vector<PacketResult> SortedByArrival() const;  // received only
  size_t LostCount() const;
};

// What the congestion controller tells the allocator and the pacer.
struct TargetTransferRate {
  int64_t at_time_ms = 0;
  int64_t target_rate_bps = 0;
  // A rate that stays sendable through the controller's probing ups and
  // downs, for encoders that dislike rate changes.
  int64_t stable_target_rate_bps = 0;
  double loss_rate_ratio = 0.0;  // 0..1
  int64_t round_trip_time_ms = 0;
  int64_t bwe_period_ms = 0;
  double cwnd_reduce_ratio = 0.0;
};

}  // namespace webrtc

#endif  // MODULES_CONGESTION_CONTROLLER_INCLUDE_NETWORK_TYPES_H_
