#ifndef CALL_VIDEO_CLOSE_CHECK_H_
#define CALL_VIDEO_CLOSE_CHECK_H_

#include <cstdint>
#include <deque>

#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// Decides whether one video track, already scaled down to a small picture,
// should be switched off because the rate it is given cannot carry video:
// off while its average share over the last 5 s stays below 50 kbps, on
// again once that average reaches 75 kbps (the gap keeps it from flapping).
// One per video track, so tracks never mix samples or decisions.
class VideoCloseCheck {
 public:
  static constexpr int64_t kMaxOpenPixels = 480 * 270;
  static constexpr size_t kCapacity = 1000;
  static constexpr int64_t kWindowMs = 5000;
  static constexpr int64_t kCloseBelowBps = 50000;
  static constexpr int64_t kReopenAtBps = 75000;

  // True: close. `pixels` is the track's frame size, -1 when unknown.
  bool Check(int64_t bitrate_bps, int64_t pixels, bool closing_allowed);
  bool closed() const;
  size_t samples() const;

 private:
  struct Sample {
    int64_t bitrate_bps;
    int64_t time_ms;
  };
  mutable Mutex mutex_;
  std::deque<Sample> ring_;
  int64_t sum_bps_ = 0;
  bool closed_ = false;
};

}  // namespace webrtc

#endif  // CALL_VIDEO_CLOSE_CHECK_H_
