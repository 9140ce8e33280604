#include "modules/audio_processing/agc2/adaptive/noise_level_estimator.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

namespace {

constexpr double kRisePerBlock = 1.0023;  // +1 dB/s in 10 ms blocks
constexpr double kFullScaleEnergy = 32768.0 * 32768.0;
constexpr float kSpeechProbability = 0.5f;
constexpr int kWarmupBlocks = 5;
constexpr double kMinEnergy = kFullScaleEnergy * 1e-9;  // -90 dBFS

}  // namespace

void NoiseLevelEstimator::Reset() {
  first_ = true;
  warmup_blocks_ = 0;
  noise_energy_ = 0.0;
  level_dbfs_ = -90.0f;
}

float NoiseLevelEstimator::Analyze(const float* mono, size_t num_frames,
                                   float speech_probability) {
  if (mono == nullptr || num_frames == 0)
    return level_dbfs_;
  double energy = 0.0;
  for (size_t i = 0; i < num_frames; ++i)
    energy += static_cast<double>(mono[i]) * mono[i];
  energy /= static_cast<double>(num_frames);
  const bool speech = speech_probability >= kSpeechProbability;
  if (first_) {
    // The voice detector needs its history before its word counts.
    if (warmup_blocks_ < kWarmupBlocks) {
      ++warmup_blocks_;
      return level_dbfs_;
    }
    if (speech)
      return level_dbfs_;
    noise_energy_ = energy;
    first_ = false;
  } else if (energy < noise_energy_) {
    noise_energy_ = energy;
  } else if (!speech) {
    noise_energy_ = std::min(energy, noise_energy_ * kRisePerBlock);
  }
  const double clamped = std::max(noise_energy_, kMinEnergy);
  level_dbfs_ = static_cast<float>(10.0 * std::log10(clamped / kFullScaleEnergy));
  return level_dbfs_;
}

}  // namespace webrtc
