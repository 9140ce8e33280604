#include "modules/audio_processing/agc2/adaptive/limiter.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

namespace {

constexpr float kReleasePerSegment = 1.01f;
constexpr float kMaxSample = 32767.0f;

}  // namespace

Limiter::Limiter(float ceiling_dbfs) { SetCeilingDbfs(ceiling_dbfs); }

void Limiter::SetCeilingDbfs(float ceiling_dbfs) {
  ceiling_ = std::min(kMaxSample, 32768.0f * std::pow(10.0f, std::min(ceiling_dbfs, 0.0f) / 20.0f));
}

void Limiter::Process(float* const* channels, size_t num_channels, size_t num_frames,
                      int sample_rate_hz) {
  if (channels == nullptr || num_channels == 0 || num_frames == 0)
    return;
  const size_t segment = std::max<size_t>(1, static_cast<size_t>(sample_rate_hz / 1000));
  for (size_t start = 0; start < num_frames; start += segment) {
    const size_t end = std::min(num_frames, start + segment);
    float peak = 0.0f;
    for (size_t c = 0; c < num_channels; ++c)
      for (size_t i = start; i < end; ++i)
        peak = std::max(peak, std::fabs(channels[c][i]));
    const float needed = peak > ceiling_ ? ceiling_ / peak : 1.0f;
    const float target = std::min(needed, gain_ * kReleasePerSegment);
    // Falling gain takes hold for the whole segment; rising gain ramps, and
    // never above what this segment allows.
    const float from = target < gain_ ? target : gain_;
    const size_t n = end - start;
    for (size_t i = 0; i < n; ++i) {
      const float g = from + (target - from) * static_cast<float>(i + 1) / static_cast<float>(n);
      for (size_t c = 0; c < num_channels; ++c) {
        float& s = channels[c][start + i];
        s = std::clamp(s * g, -32768.0f, kMaxSample);
      }
    }
    gain_ = target;
  }
}

}  // namespace webrtc
