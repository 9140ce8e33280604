#include "modules/remote_bitrate_estimator/inter_arrival.h"

#include <algorithm>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr int64_t kBurstDeltaThresholdUs = 5000;
constexpr int64_t kMaxBurstDurationUs = 100000;

}  // namespace

InterArrival::InterArrival(int64_t group_length_us) : group_length_us_(group_length_us) {}

bool InterArrival::ComputeDeltas(int64_t send_time_us, int64_t arrival_time_us,
                                 int64_t system_time_us, size_t packet_size, Deltas* deltas) {
  bool computed = false;
  if (current_.empty()) {
    current_.first_send_us = current_.last_send_us = send_time_us;
    current_.first_arrival_us = arrival_time_us;
  } else if (send_time_us < current_.first_send_us) {
    // Sent before this group: reordered on the way, carries nothing new.
    return false;
  } else if (NewGroup(send_time_us, arrival_time_us)) {
    if (!prev_.empty()) {
      Deltas d;
      d.send_delta_us = current_.last_send_us - prev_.last_send_us;
      d.arrival_delta_us = current_.complete_us - prev_.complete_us;
      const int64_t system_delta_us = current_.last_system_us - prev_.last_system_us;
      if (d.arrival_delta_us - system_delta_us >= kArrivalTimeOffsetThresholdUs) {
        RTC_LOG(LS_WARNING) << "Arrival clock jumped by " << d.arrival_delta_us / 1000
                            << " ms; resetting inter-arrival state";
        Reset();
        return false;
      }
      if (d.arrival_delta_us < 0) {
        // The group arrived before the one sent earlier: reordering.
        if (++consecutive_reordered_ >= kReorderedResetThreshold) {
          RTC_LOG(LS_WARNING) << "Groups keep arriving out of order; resetting";
          Reset();
        }
        return false;
      }
      consecutive_reordered_ = 0;
      d.size_delta_bytes = static_cast<int64_t>(current_.size) - static_cast<int64_t>(prev_.size);
      *deltas = d;
      computed = true;
    }
    prev_ = current_;
    current_ = Group();
    current_.first_send_us = current_.last_send_us = send_time_us;
    current_.first_arrival_us = arrival_time_us;
  } else {
    current_.last_send_us = std::max(current_.last_send_us, send_time_us);
  }
  current_.size += packet_size;
  current_.complete_us = arrival_time_us;
  current_.last_system_us = system_time_us;
  return computed;
}

bool InterArrival::BelongsToBurst(int64_t send_time_us, int64_t arrival_time_us) const {
  const int64_t arrival_delta = arrival_time_us - current_.complete_us;
  const int64_t send_delta = send_time_us - current_.last_send_us;
  if (send_delta == 0)
    return true;
  const int64_t propagation_delta = arrival_delta - send_delta;
  // Packets that queued behind each other and drained together belong to
  // the same burst even when they were sent apart.
  return propagation_delta < 0 && arrival_delta <= kBurstDeltaThresholdUs &&
         arrival_time_us - current_.first_arrival_us < kMaxBurstDurationUs;
}

bool InterArrival::NewGroup(int64_t send_time_us, int64_t arrival_time_us) const {
  if (current_.empty())
    return false;
  if (BelongsToBurst(send_time_us, arrival_time_us))
    return false;
  return send_time_us - current_.first_send_us > group_length_us_;
}

void InterArrival::Reset() {
  current_ = Group();
  prev_ = Group();
  consecutive_reordered_ = 0;
}

}  // namespace webrtc
