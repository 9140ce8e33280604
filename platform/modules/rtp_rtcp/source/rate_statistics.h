#ifndef MODULES_RTP_RTCP_SOURCE_RATE_STATISTICS_H_
#define MODULES_RTP_RTCP_SOURCE_RATE_STATISTICS_H_

#include <cstdint>
#include <deque>
#include <optional>

namespace webrtc {

// A rate over a sliding window of recent samples, such as bits per second
// from byte counts (scale 8000: bytes per ms to bits per s). Times are
// milliseconds of a monotonic clock the caller passes in.
class RateStatistics {
 public:
  static constexpr float kBpsScale = 8000.0f;

  RateStatistics(int64_t max_window_size_ms, float scale);

  void Reset();
  // Adds `count` at `now_ms`. A time before the latest sample counts as
  // the latest sample's time.
  void Update(int64_t count, int64_t now_ms);
  // Nothing until the window holds enough to say: no samples, or a single
  // sample in a window not yet full.
  std::optional<int64_t> Rate(int64_t now_ms) const;
  // Between 1 ms and the maximum given at construction; false otherwise.
  bool SetWindowSize(int64_t window_size_ms, int64_t now_ms);

 private:
  struct Bucket {
    int64_t timestamp_ms;
    int64_t sum;
    int64_t num_samples;
  };
  void EraseOld(int64_t now_ms) const;

  const int64_t max_window_size_ms_;
  const float scale_;
  int64_t current_window_size_ms_;
  // Erasing old buckets is bookkeeping that reading the rate also needs.
  mutable std::deque<Bucket> buckets_;
  mutable int64_t accumulated_count_ = 0;
  mutable int64_t num_samples_ = 0;
  std::optional<int64_t> first_timestamp_ms_;
  bool overflow_ = false;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RATE_STATISTICS_H_
