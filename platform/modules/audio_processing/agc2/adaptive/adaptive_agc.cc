#include "modules/audio_processing/agc2/adaptive/adaptive_agc.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

namespace {

constexpr float kSpeechConfidence = 0.9f;
// Speech blocks that must be heard before the level estimate is trusted.
constexpr int kBlocksToTrust = 10;
constexpr float kLevelSmoothing = 0.95f;
constexpr float kPeakDecayDbPerBlock = 0.05f;
constexpr float kBlocksPerSecond = 100.0f;

float DbToLinear(float db) { return std::pow(10.0f, db / 20.0f); }

}  // namespace

AdaptiveAgc::AdaptiveAgc(const AudioProcessing::Config::GainController2::AdaptiveDigital& config)
    : config_(config),
      gain_db_(std::clamp(config.initial_gain_db, 0.0f, std::max(0.0f, config.max_gain_db))) {}

void AdaptiveAgc::Process(float* const* channels, size_t num_channels, size_t num_frames,
                          int sample_rate_hz) {
  if (channels == nullptr || num_channels == 0 || num_frames == 0)
    return;
  mono_.assign(num_frames, 0.0f);
  for (size_t c = 0; c < num_channels; ++c)
    for (size_t i = 0; i < num_frames; ++i)
      mono_[i] += channels[c][i] / static_cast<float>(num_channels);

  const VoiceActivityDetector::Result vad = vad_.Analyze(mono_.data(), num_frames, sample_rate_hz);
  const float noise_dbfs = noise_.Analyze(mono_.data(), num_frames, vad.speech_probability);
  levels_.rms_dbfs = vad.rms_dbfs;
  levels_.speech_probability = vad.speech_probability;
  levels_.noise_dbfs = noise_dbfs;

  if (vad.speech_probability >= kSpeechConfidence) {
    ++speech_blocks_;
    // Smoothed in the energy domain so loud syllables weigh as they sound.
    const float level_energy = std::pow(10.0f, speech_level_dbfs_ / 10.0f);
    const float block_energy = std::pow(10.0f, vad.rms_dbfs / 10.0f);
    const float alpha = speech_blocks_ <= kBlocksToTrust ? 0.5f : kLevelSmoothing;
    speech_level_dbfs_ =
        10.0f * std::log10(alpha * level_energy + (1.0f - alpha) * block_energy);
    speech_peak_dbfs_ = std::max(vad.peak_dbfs, speech_peak_dbfs_ - kPeakDecayDbPerBlock);
  }

  float desired = gain_db_;
  if (speech_blocks_ >= kBlocksToTrust) {
    desired = kTargetSpeechLevelDbfs - speech_level_dbfs_;
    desired = std::min(desired, -config_.headroom_db - speech_peak_dbfs_);
    desired = std::min(desired, config_.max_output_noise_level_dbfs - noise_dbfs);
    desired = std::clamp(desired, 0.0f, std::max(0.0f, config_.max_gain_db));
  }
  const float max_step = std::max(0.0f, config_.max_gain_change_db_per_second) / kBlocksPerSecond;
  const float next_db = gain_db_ + std::clamp(desired - gain_db_, -max_step, max_step);

  const float from = DbToLinear(gain_db_);
  const float to = DbToLinear(next_db);
  for (size_t i = 0; i < num_frames; ++i) {
    const float g = from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(num_frames);
    for (size_t c = 0; c < num_channels; ++c)
      channels[c][i] *= g;
  }
  gain_db_ = next_db;
}

}  // namespace webrtc
