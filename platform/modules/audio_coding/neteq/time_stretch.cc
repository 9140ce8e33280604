#include "modules/audio_coding/neteq/time_stretch.h"

#include <cmath>

#include "modules/audio_coding/neteq/pitch_lag.h"

namespace webrtc {
namespace {

// Periods this alike cross-fade without an audible seam.
constexpr double kMinCorrelation = 0.8;
// Below this mean square (about -50 dBFS) any seam is inaudible.
constexpr double kQuietEnergy = 100.0 * 100.0;
constexpr int kMaxFastPeriods = 3;

}  // namespace

TimeStretch::TimeStretch(int sample_rate_hz, size_t channels)
    : sample_rate_hz_(sample_rate_hz), channels_(channels == 0 ? 1 : channels) {}

size_t TimeStretch::MinInputSamples() const { return 2 * MaxPitchLag(sample_rate_hz_); }

size_t TimeStretch::UsableLag(const std::vector<int16_t>& audio, size_t begin) const {
  const size_t per_channel = audio.size() / channels_;
  if (begin > per_channel) return 0;
  const PitchLag pitch = FindPitchLag(audio.data() + begin * channels_, per_channel - begin,
                                      channels_, sample_rate_hz_);
  if (pitch.lag == 0) return 0;
  if (pitch.correlation < kMinCorrelation && pitch.energy > kQuietEnergy) return 0;
  return pitch.lag;
}

size_t TimeStretch::Accelerate(std::vector<int16_t>* audio, size_t begin, bool fast) const {
  if (!audio) return 0;
  size_t removed = 0;
  const int rounds = fast ? kMaxFastPeriods : 1;
  for (int round = 0; round < rounds; ++round) {
    const size_t lag = UsableLag(*audio, begin);
    if (lag == 0) break;
    // x[begin, begin+lag) fades out while x[begin+lag, begin+2lag) fades
    // in; the result replaces both periods.
    int16_t* x = audio->data() + begin * channels_;
    for (size_t n = 0; n < lag; ++n) {
      const double w = static_cast<double>(n + 1) / static_cast<double>(lag + 1);
      for (size_t c = 0; c < channels_; ++c) {
        const double v = x[n * channels_ + c] * (1.0 - w) + x[(n + lag) * channels_ + c] * w;
        x[n * channels_ + c] = static_cast<int16_t>(std::lround(v));
      }
    }
    const auto first = audio->begin() + static_cast<long>((begin + lag) * channels_);
    audio->erase(first, first + static_cast<long>(lag * channels_));
    removed += lag;
  }
  return removed;
}

size_t TimeStretch::PreemptiveExpand(std::vector<int16_t>* audio, size_t begin) const {
  if (!audio) return 0;
  const size_t lag = UsableLag(*audio, begin);
  if (lag == 0) return 0;
  // After x[begin, begin+lag) comes a period that fades from
  // x[begin+lag, ...) back into x[begin, ...), after which x[begin+lag, ...)
  // follows again: one period longer.
  const int16_t* x = audio->data() + begin * channels_;
  std::vector<int16_t> inserted(lag * channels_);
  for (size_t n = 0; n < lag; ++n) {
    const double w = static_cast<double>(n + 1) / static_cast<double>(lag + 1);
    for (size_t c = 0; c < channels_; ++c) {
      const double v = x[(n + lag) * channels_ + c] * (1.0 - w) + x[n * channels_ + c] * w;
      inserted[n * channels_ + c] = static_cast<int16_t>(std::lround(v));
    }
  }
  audio->insert(audio->begin() + static_cast<long>((begin + lag) * channels_), inserted.begin(),
                inserted.end());
  return lag;
}

}  // namespace webrtc
