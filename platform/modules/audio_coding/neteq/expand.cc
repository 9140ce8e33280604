#include "modules/audio_coding/neteq/expand.h"

#include <cmath>

#include "modules/audio_coding/neteq/pitch_lag.h"

namespace webrtc {
namespace {

// Full level for this long, then the level halves every kHalvingMs.
constexpr int kFullLevelMs = 10;
constexpr int kHalvingMs = 20;
constexpr double kSilentGain = 1.0 / 256;

}  // namespace

Expand::Expand(int sample_rate_hz, size_t channels)
    : sample_rate_hz_(sample_rate_hz), channels_(channels == 0 ? 1 : channels) {}

void Expand::Reset() {
  period_.clear();
  position_ = 0;
  produced_ = 0;
  gain_ = 1.0;
}

void Expand::Start(const std::vector<int16_t>& history) {
  const size_t per_channel = history.size() / channels_;
  const size_t search = 2 * MaxPitchLag(sample_rate_hz_);
  size_t lag = 0;
  if (per_channel >= search) {
    lag = FindPitchLag(history.data() + (per_channel - search) * channels_, search, channels_,
                       sample_rate_hz_)
              .lag;
  }
  if (lag == 0) {
    // Too little history: conceal with silence.
    lag = static_cast<size_t>(sample_rate_hz_ / 100);
    period_.assign(lag * channels_, 0);
  } else {
    period_.assign(history.end() - static_cast<long>(lag * channels_), history.end());
  }
  position_ = 0;
  produced_ = 0;
  gain_ = 1.0;
}

void Expand::Generate(const std::vector<int16_t>& history, size_t samples_per_channel,
                      std::vector<int16_t>* out) {
  if (!out) return;
  if (period_.empty()) Start(history);
  const size_t lag = period_.size() / channels_;
  const size_t full_samples = static_cast<size_t>(sample_rate_hz_) * kFullLevelMs / 1000;
  const double step =
      std::pow(0.5, 1.0 / (static_cast<double>(sample_rate_hz_) * kHalvingMs / 1000.0));
  for (size_t n = 0; n < samples_per_channel; ++n) {
    if (produced_ >= full_samples) gain_ = gain_ * step < kSilentGain ? 0.0 : gain_ * step;
    for (size_t c = 0; c < channels_; ++c) {
      out->push_back(static_cast<int16_t>(std::lround(period_[position_ * channels_ + c] * gain_)));
    }
    position_ = (position_ + 1) % lag;
    ++produced_;
  }
}

}  // namespace webrtc
