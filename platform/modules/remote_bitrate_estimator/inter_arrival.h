#ifndef MODULES_REMOTE_BITRATE_ESTIMATOR_INTER_ARRIVAL_H_
#define MODULES_REMOTE_BITRATE_ESTIMATOR_INTER_ARRIVAL_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// Groups packets sent within a short span (one frame, one pacer burst) and
// gives, for each completed group, how much later it was sent and arrived
// than the group before, and how many more bytes it had. Times are
// microseconds: send times on the sender's clock, arrival times on the
// receiver's, system times on the local clock.
class InterArrival {
 public:
  static constexpr int64_t kDefaultGroupLengthUs = 5000;
  // After this many groups in a row arriving before their predecessor the
  // state starts over.
  static constexpr int kReorderedResetThreshold = 3;
  // A jump of the arrival clock against the local clock this large means
  // the receiver's clock changed.
  static constexpr int64_t kArrivalTimeOffsetThresholdUs = 3000000;

  explicit InterArrival(int64_t group_length_us = kDefaultGroupLengthUs);

  struct Deltas {
    int64_t send_delta_us = 0;
    int64_t arrival_delta_us = 0;
    int64_t size_delta_bytes = 0;
  };
  // True, with the deltas, when this packet completed a group that has a
  // predecessor. Packets sent before the current group are ignored.
  bool ComputeDeltas(int64_t send_time_us, int64_t arrival_time_us, int64_t system_time_us,
                     size_t packet_size, Deltas* deltas);

 private:
  struct Group {
    bool empty() const { return first_send_us < 0; }
    int64_t first_send_us = -1;
    int64_t last_send_us = -1;
    int64_t first_arrival_us = -1;
    int64_t complete_us = -1;
    int64_t last_system_us = -1;
    size_t size = 0;
  };

  bool NewGroup(int64_t send_time_us, int64_t arrival_time_us) const;
  bool BelongsToBurst(int64_t send_time_us, int64_t arrival_time_us) const;
  void Reset();

  int64_t group_length_us_;
  Group current_;
  Group prev_;
  int consecutive_reordered_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_REMOTE_BITRATE_ESTIMATOR_INTER_ARRIVAL_H_
