/*
 * Logs the start of each loud stretch that follows 48000 * 300 / 1000 = 14400 quiet samples; the
 * short dips at a tone's zero crossings stay far below that.
 */
#include "bench/mouth_to_ear/mark_renderer.h"

#include <cstdlib>

namespace bench {

bool MarkRenderer::Render(const int16_t* buffer, size_t samples_per_channel) {
  const double block_start_ms = MarkLog::NowMs();
  for (size_t i = 0; i < samples_per_channel; ++i) {
    if (std::abs(static_cast<int>(buffer[i])) < kThreshold) {
      ++quiet_;
      continue;
    }
    if (quiet_ >= kRate * kQuietMs / 1000) {
      log_->AddHeard(block_start_ms + 1000.0 * static_cast<double>(i) / kRate);
    }
    quiet_ = 0;
  }
  return true;
}

}  // namespace bench
