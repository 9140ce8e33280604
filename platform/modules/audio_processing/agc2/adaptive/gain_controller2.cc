#include "modules/audio_processing/agc2/adaptive/gain_controller2.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

namespace {

constexpr float kMaxFixedGainDb = 49.0f;

}  // namespace

bool GainController2::Validate(const AudioProcessing::Config::GainController2& config) {
  const auto& ad = config.adaptive_digital;
  return std::isfinite(config.fixed_digital.gain_db) && config.fixed_digital.gain_db >= 0.0f &&
         config.fixed_digital.gain_db <= kMaxFixedGainDb && std::isfinite(ad.initial_gain_db) &&
         std::isfinite(ad.max_gain_db) && std::isfinite(ad.headroom_db) &&
         std::isfinite(ad.max_gain_change_db_per_second) &&
         std::isfinite(ad.max_output_noise_level_dbfs);
}

GainController2::GainController2(const AudioProcessing::Config::GainController2& config,
                                 int sample_rate_hz)
    : config_(config),
      sample_rate_hz_(sample_rate_hz),
      fixed_gain_(std::pow(10.0f, std::clamp(config.fixed_digital.gain_db, 0.0f, kMaxFixedGainDb) / 20.0f)) {
  if (config.adaptive_digital.enabled)
    adaptive_ = std::make_unique<AdaptiveAgc>(config.adaptive_digital);
}

void GainController2::Initialize(int sample_rate_hz) {
  sample_rate_hz_ = sample_rate_hz;
  limiter_.Reset();
}

void GainController2::Process(float* const* channels, size_t num_channels, size_t num_frames) {
  if (channels == nullptr)
    return;
  if (fixed_gain_ != 1.0f) {
    for (size_t c = 0; c < num_channels; ++c)
      for (size_t i = 0; i < num_frames; ++i)
        channels[c][i] *= fixed_gain_;
  }
  if (adaptive_)
    adaptive_->Process(channels, num_channels, num_frames, sample_rate_hz_);
  limiter_.Process(channels, num_channels, num_frames, sample_rate_hz_);
}

AdaptiveLevels GainController2::GetAdaptiveLevels() const {
  return adaptive_ ? adaptive_->last_levels() : AdaptiveLevels{0.0f, 0.0f, 0.0f};
}

}  // namespace webrtc
