/*
 * Writes noise into each recorded block and, once the log is armed, tone bursts whose start times
 * go to that log. Position and burst progress are members, so a burst cut off by the end of a
 * block goes on in the next.
 */
#include "bench/mouth_to_ear/mark_capturer.h"

#include <cmath>

namespace bench {

MarkCapturer::MarkCapturer(std::shared_ptr<MarkLog> log) : log_(std::move(log)) {}

bool MarkCapturer::Capture(int16_t* buffer, size_t samples_per_channel) {
  const double block_start_ms =
      MarkLog::NowMs() - 1000.0 * static_cast<double>(samples_per_channel) / kRate;
  if (next_mark_ < 0 && log_->armed()) next_mark_ = position_ + kRate / 5;
  std::uniform_int_distribution<int> noise(-40, 40);
  std::uniform_int_distribution<int> gap(kRate * 8 / 10, kRate * 12 / 10);
  const int burst = kRate * kBurstMs / 1000;
  for (size_t i = 0; i < samples_per_channel; ++i, ++position_) {
    if (position_ == next_mark_) {
      log_->AddSent(block_start_ms + 1000.0 * static_cast<double>(i) / kRate);
      burst_done_ = 0;
      // Counted from start to start: 38400 to 57600 samples, far more than the 1920 of a burst, so
      // bursts can't overlap.
      next_mark_ += gap(random_);
    }
    if (burst_done_ >= 0) {
      buffer[i] = static_cast<int16_t>(kAmplitude * std::sin(2 * M_PI * kToneHz * burst_done_ / kRate));
      if (++burst_done_ == burst) burst_done_ = -1;
    } else {
      buffer[i] = static_cast<int16_t>(noise(random_));
    }
  }
  return true;
}

}  // namespace bench
