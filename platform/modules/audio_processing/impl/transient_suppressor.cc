#include "modules/audio_processing/impl/transient_suppressor.h"

#include <algorithm>
#include <cmath>

#include "modules/audio_processing/impl/audio_buffer.h"

namespace webrtc {

namespace {

constexpr double kDetectRatio = 20.0;   // 13 dB above the background
constexpr double kAllowedRatio = 2.0;   // what is left of a click: 3 dB above
constexpr int kMaxClickMs = 20;
constexpr int kHangoverMs = 10;
constexpr double kBackgroundRise = 0.01;
constexpr double kBackgroundFall = 0.2;
constexpr double kMinBackground = 1.0;  // about -90 dBFS
constexpr float kReleasePerSegment = 1.5f;

}  // namespace

TransientSuppressor::TransientSuppressor(int sample_rate_hz, size_t num_channels)
    : segment_(static_cast<size_t>(std::max(1, sample_rate_hz / 1000))) {
  (void)num_channels;
}

void TransientSuppressor::Reset() {
  background_ = 0.0;
  started_ = false;
  burst_ms_ = 0;
  hangover_ms_ = 0;
  gain_ = 1.0f;
  detected_ = false;
}

void TransientSuppressor::Process(AudioBuffer* audio) {
  Process(audio->channels(), audio->num_channels(), audio->num_frames());
}

void TransientSuppressor::Process(float* const* channels, size_t num_channels,
                                  size_t num_frames) {
  detected_ = false;
  if (channels == nullptr || num_channels == 0)
    return;
  for (size_t start = 0; start < num_frames; start += segment_) {
    const size_t end = std::min(num_frames, start + segment_);
    double energy = 0.0;
    for (size_t c = 0; c < num_channels; ++c)
      for (size_t i = start; i < end; ++i)
        energy += static_cast<double>(channels[c][i]) * channels[c][i];
    energy /= static_cast<double>((end - start) * num_channels);

    if (!started_) {
      background_ = std::max(energy, kMinBackground);
      started_ = true;
    }
    float target = 1.0f;
    const bool loud = energy > kDetectRatio * background_;
    const bool tail = hangover_ms_ > 0 && energy > kAllowedRatio * background_;
    if (loud) {
      ++burst_ms_;
    } else if (!tail) {
      burst_ms_ = 0;
    }
    if (burst_ms_ > kMaxClickMs) {
      // Sustained: not a click. Learn it quickly and leave it be.
      background_ += kBackgroundFall * (energy - background_);
      hangover_ms_ = 0;
    } else if (loud || tail) {
      target = static_cast<float>(std::sqrt(kAllowedRatio * background_ / energy));
      detected_ = true;
      if (loud)
        hangover_ms_ = kHangoverMs;
      else
        --hangover_ms_;
    } else {
      hangover_ms_ = std::max(0, hangover_ms_ - 1);
      const double rate = energy < background_ ? kBackgroundFall : kBackgroundRise;
      background_ = std::max(kMinBackground, background_ + rate * (energy - background_));
    }

    // Down at once for the whole segment; back up over a few segments.
    target = std::min(target, gain_ * kReleasePerSegment);
    const float from = target < gain_ ? target : gain_;
    const size_t n = end - start;
    for (size_t i = 0; i < n; ++i) {
      const float g = from + (target - from) * static_cast<float>(i + 1) / static_cast<float>(n);
      for (size_t c = 0; c < num_channels; ++c)
        channels[c][start + i] *= g;
    }
    gain_ = std::min(1.0f, target);
  }
}

}  // namespace webrtc
