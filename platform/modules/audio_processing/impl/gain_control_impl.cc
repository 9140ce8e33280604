#include "modules/audio_processing/impl/gain_control_impl.h"

#include <algorithm>
#include <cmath>

#include "modules/audio_processing/agc2/adaptive/voice_activity_detector.h"
#include "modules/audio_processing/impl/audio_buffer.h"

namespace webrtc {

namespace {

constexpr float kActiveAboveNoiseDb = 10.0f;
constexpr float kMinActiveDbfs = -70.0f;
constexpr float kLevelSmoothing = 0.9f;
constexpr float kRiseDbPerBlock = 0.2f;   // 20 dB/s
constexpr float kFallDbPerBlock = 1.0f;

float DbToLinear(float db) { return std::pow(10.0f, db / 20.0f); }

}  // namespace

GainControlImpl::Config GainControlImpl::Sanitize(const Config& config) {
  Config out = config;
  out.target_level_dbfs = std::clamp(config.target_level_dbfs, 0, 31);
  out.compression_gain_db = std::clamp(config.compression_gain_db, 0, 90);
  out.analog_level_minimum = std::clamp(config.analog_level_minimum, 0, 65535);
  out.analog_level_maximum =
      std::clamp(config.analog_level_maximum, out.analog_level_minimum, 65535);
  if (out.mode != Config::kAdaptiveAnalog && out.mode != Config::kAdaptiveDigital &&
      out.mode != Config::kFixedDigital)
    out.mode = Config::kAdaptiveDigital;
  return out;
}

GainControlImpl::GainControlImpl(const Config& config, int sample_rate_hz)
    : config_(Sanitize(config)),
      sample_rate_hz_(sample_rate_hz),
      limiter_(-static_cast<float>(std::max(1, config_.target_level_dbfs))),
      gain_db_(config_.mode == Config::kFixedDigital ? static_cast<float>(config_.compression_gain_db)
                                                     : 0.0f),
      analog_level_(config_.analog_level_maximum) {}

void GainControlImpl::set_stream_analog_level(int level) {
  analog_level_ = std::clamp(level, config_.analog_level_minimum, config_.analog_level_maximum);
}

void GainControlImpl::Process(AudioBuffer* audio) {
  Process(audio->channels(), audio->num_channels(), audio->num_frames());
}

void GainControlImpl::Process(float* const* channels, size_t num_channels, size_t num_frames) {
  if (channels == nullptr || num_channels == 0 || num_frames == 0)
    return;
  float next_db = gain_db_;
  if (config_.mode != Config::kFixedDigital) {
    mono_.assign(num_frames, 0.0f);
    for (size_t c = 0; c < num_channels; ++c)
      for (size_t i = 0; i < num_frames; ++i)
        mono_[i] += channels[c][i] / static_cast<float>(num_channels);
    double energy = 0.0;
    for (float s : mono_)
      energy += static_cast<double>(s) * s;
    const float rms_dbfs =
        AmplitudeToDbfs(static_cast<float>(std::sqrt(energy / static_cast<double>(num_frames))));
    // Active blocks do not feed the background estimate.
    const float noise_dbfs = noise_.level_dbfs();
    const bool active = rms_dbfs > kMinActiveDbfs &&
                        (noise_dbfs <= -90.0f || rms_dbfs > noise_dbfs + kActiveAboveNoiseDb);
    noise_.Analyze(mono_.data(), num_frames, active ? 1.0f : 0.0f);
    if (active) {
      if (!level_known_) {
        level_dbfs_ = rms_dbfs;
        level_known_ = true;
      } else {
        const float e = kLevelSmoothing * std::pow(10.0f, level_dbfs_ / 10.0f) +
                        (1.0f - kLevelSmoothing) * std::pow(10.0f, rms_dbfs / 10.0f);
        level_dbfs_ = 10.0f * std::log10(e);
      }
    }
    if (level_known_) {
      const float desired =
          std::clamp(-static_cast<float>(config_.target_level_dbfs) - kCrestDb - level_dbfs_, 0.0f,
                     static_cast<float>(config_.compression_gain_db));
      next_db = gain_db_ + std::clamp(desired - gain_db_, -kFallDbPerBlock, kRiseDbPerBlock);
    }
  }

  const float from = DbToLinear(gain_db_);
  const float to = DbToLinear(next_db);
  for (size_t i = 0; i < num_frames; ++i) {
    const float g = from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(num_frames);
    for (size_t c = 0; c < num_channels; ++c)
      channels[c][i] *= g;
  }
  gain_db_ = next_db;

  if (config_.enable_limiter) {
    limiter_.Process(channels, num_channels, num_frames, sample_rate_hz_);
  } else {
    for (size_t c = 0; c < num_channels; ++c)
      for (size_t i = 0; i < num_frames; ++i)
        channels[c][i] = std::clamp(channels[c][i], -32768.0f, 32767.0f);
  }
}

}  // namespace webrtc
