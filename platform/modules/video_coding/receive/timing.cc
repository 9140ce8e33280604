#include "modules/video_coding/receive/timing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace webrtc {
namespace {

constexpr double kTicksPerMs = 90.0;
// How much of a prediction error moves the mapping: slow enough to ride out
// jitter, fast enough to follow clock drift.
constexpr double kDriftGain = 0.02;

}  // namespace

VCMTiming::VCMTiming() = default;

void VCMTiming::Reset() {
  jitter_delay_ms_ = 0;
  current_delay_ms_ = 0;
  decode_times_ms_.clear();
  ts_unwrapper_ = SeqNumUnwrapper<32>();
  base_ts_.reset();
  base_local_ms_ = 0;
}

void VCMTiming::SetPlayoutDelay(int min_ms, int max_ms) {
  min_ms = std::clamp(min_ms, 0, kMaxPlayoutDelayMs);
  max_ms = std::clamp(max_ms, 0, kMaxPlayoutDelayMs);
  if (max_ms < min_ms) max_ms = min_ms;
  min_playout_delay_ms_ = min_ms;
  max_playout_delay_ms_ = max_ms;
}

int VCMTiming::decode_time_ms() const {
  if (decode_times_ms_.empty()) return 0;
  // The 95th percentile: planning for the mean would make every slow
  // decode late.
  std::vector<int> sorted(decode_times_ms_.begin(), decode_times_ms_.end());
  size_t index = (sorted.size() * 95) / 100;
  if (index >= sorted.size()) index = sorted.size() - 1;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(index),
                   sorted.end());
  return sorted[index];
}

void VCMTiming::StopDecodeTimer(int decode_time_ms) {
  if (decode_time_ms < 0) return;
  decode_times_ms_.push_back(decode_time_ms);
  if (decode_times_ms_.size() > static_cast<size_t>(kDecodeTimeSamples))
    decode_times_ms_.pop_front();
}

int VCMTiming::TargetDelayMs() const {
  const int target = jitter_delay_ms_ + decode_time_ms() + render_delay_ms_;
  return std::clamp(target, min_playout_delay_ms_, max_playout_delay_ms_);
}

void VCMTiming::UpdateCurrentDelay() { current_delay_ms_ = TargetDelayMs(); }

void VCMTiming::IncomingTimestamp(uint32_t rtp_timestamp, int64_t receive_time_ms) {
  const int64_t unwrapped = ts_unwrapper_.Unwrap(rtp_timestamp);
  if (!base_ts_) {
    base_ts_ = unwrapped;
    base_local_ms_ = static_cast<double>(receive_time_ms);
    return;
  }
  const double predicted = base_local_ms_ + (unwrapped - *base_ts_) / kTicksPerMs;
  const double error = static_cast<double>(receive_time_ms) - predicted;
  if (std::fabs(error) > kExtrapolatorResetMs) {
    // A jump in either clock: start the mapping again.
    base_ts_ = unwrapped;
    base_local_ms_ = static_cast<double>(receive_time_ms);
  } else {
    base_local_ms_ += kDriftGain * error;
  }
}

std::optional<int64_t> VCMTiming::LocalTimeMs(uint32_t rtp_timestamp) const {
  if (!base_ts_) return std::nullopt;
  const int64_t unwrapped = ts_unwrapper_.Peek(rtp_timestamp);
  return static_cast<int64_t>(std::llround(base_local_ms_ + (unwrapped - *base_ts_) / kTicksPerMs));
}

int64_t VCMTiming::RenderTimeMs(uint32_t rtp_timestamp, int64_t now_ms) const {
  if (min_playout_delay_ms_ == 0 && max_playout_delay_ms_ == 0) return now_ms;
  std::optional<int64_t> local = LocalTimeMs(rtp_timestamp);
  if (!local) return now_ms + TargetDelayMs();
  const int delay = std::clamp(current_delay_ms_, min_playout_delay_ms_, max_playout_delay_ms_);
  return *local + delay;
}

int64_t VCMTiming::MaxWaitingTime(int64_t render_time_ms, int64_t now_ms) const {
  if (min_playout_delay_ms_ == 0 && max_playout_delay_ms_ == 0) return 0;
  return render_time_ms - now_ms - decode_time_ms() - render_delay_ms_;
}

}  // namespace webrtc
