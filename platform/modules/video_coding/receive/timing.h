#ifndef MODULES_VIDEO_CODING_RECEIVE_TIMING_H_
#define MODULES_VIDEO_CODING_RECEIVE_TIMING_H_

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>

#include "rtc_base/numerics/sequence_number_util.h"

namespace webrtc {

// When a frame should be shown and how long it may wait before decoding.
// The local arrival time of an RTP timestamp is extrapolated from the frames
// seen (90 kHz, drifting slowly to follow the sender's clock); the render
// time adds the current delay: jitter + decode time + render delay, within
// the playout delay limits the sender asked for. A playout delay of zero
// to zero means "show at once".
class VCMTiming {
 public:
  static constexpr int kDefaultRenderDelayMs = 10;
  static constexpr int kMaxPlayoutDelayMs = 10000;
  static constexpr int kDecodeTimeSamples = 100;
  static constexpr int64_t kExtrapolatorResetMs = 1000;

  VCMTiming();

  void Reset();

  void set_render_delay(int render_delay_ms) { render_delay_ms_ = render_delay_ms; }
  // Out-of-range or inverted limits are put in order rather than trusted.
  void SetPlayoutDelay(int min_ms, int max_ms);
  int min_playout_delay() const { return min_playout_delay_ms_; }
  int max_playout_delay() const { return max_playout_delay_ms_; }

  void SetJitterDelay(int jitter_delay_ms) { jitter_delay_ms_ = std::max(jitter_delay_ms, 0); }
  // Moves the current delay to the target delay.
  void UpdateCurrentDelay();
  void StopDecodeTimer(int decode_time_ms);
  // A frame's timestamp and local arrival, for the extrapolation.
  void IncomingTimestamp(uint32_t rtp_timestamp, int64_t receive_time_ms);

  int64_t RenderTimeMs(uint32_t rtp_timestamp, int64_t now_ms) const;
  // How long to wait from `now_ms` before decoding a frame due at
  // `render_time_ms`; negative when it is late.
  int64_t MaxWaitingTime(int64_t render_time_ms, int64_t now_ms) const;

  int TargetDelayMs() const;
  int current_delay_ms() const { return current_delay_ms_; }
  int decode_time_ms() const;
  int jitter_delay_ms() const { return jitter_delay_ms_; }

 private:
  std::optional<int64_t> LocalTimeMs(uint32_t rtp_timestamp) const;

  int render_delay_ms_ = kDefaultRenderDelayMs;
  int min_playout_delay_ms_ = 0;
  int max_playout_delay_ms_ = kMaxPlayoutDelayMs;
  int jitter_delay_ms_ = 0;
  int current_delay_ms_ = 0;
  std::deque<int> decode_times_ms_;

  SeqNumUnwrapper<32> ts_unwrapper_;
  std::optional<int64_t> base_ts_;
  double base_local_ms_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_RECEIVE_TIMING_H_
