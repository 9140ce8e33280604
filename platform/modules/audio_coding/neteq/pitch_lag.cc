#include "modules/audio_coding/neteq/pitch_lag.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace webrtc {
namespace {

// The coarse search runs near this rate.
constexpr int kSearchRateHz = 12000;

double Correlate(const std::vector<double>& x, size_t lag, size_t length, double* energy_a) {
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < length; ++i) {
    ab += x[i] * x[i + lag];
    aa += x[i] * x[i];
    bb += x[i + lag] * x[i + lag];
  }
  if (energy_a) *energy_a = aa;
  if (aa <= 0 || bb <= 0) return 0;
  return ab / std::sqrt(aa * bb);
}

}  // namespace

size_t MaxPitchLag(int sample_rate_hz) { return static_cast<size_t>(sample_rate_hz) * 15 / 1000; }

PitchLag FindPitchLag(const int16_t* audio, size_t samples_per_channel, size_t channels,
                      int sample_rate_hz) {
  PitchLag result;
  const size_t max_lag = MaxPitchLag(sample_rate_hz);
  const size_t min_lag = static_cast<size_t>(sample_rate_hz) * 25 / 10000;
  if (!audio || channels == 0 || min_lag == 0 || samples_per_channel < 2 * max_lag) {
    return result;
  }
  const size_t length = 2 * max_lag;
  std::vector<double> mono(length);
  for (size_t i = 0; i < length; ++i) {
    double sum = 0;
    for (size_t c = 0; c < channels; ++c) sum += audio[i * channels + c];
    mono[i] = sum / static_cast<double>(channels);
  }

  const size_t factor = std::max<size_t>(1, static_cast<size_t>(sample_rate_hz / kSearchRateHz));
  std::vector<double> low(length / factor);
  for (size_t i = 0; i < low.size(); ++i) {
    double sum = 0;
    for (size_t k = 0; k < factor; ++k) sum += mono[i * factor + k];
    low[i] = sum / static_cast<double>(factor);
  }
  const size_t low_max = max_lag / factor;
  const size_t low_min = std::max<size_t>(1, min_lag / factor);
  const size_t low_len = low.size() - low_max;
  size_t best_low = low_min;
  double best = -2;
  for (size_t lag = low_min; lag <= low_max; ++lag) {
    const double c = Correlate(low, lag, low_len, nullptr);
    if (c > best) {
      best = c;
      best_low = lag;
    }
  }

  // Refine around the coarse pick at the full rate.
  const size_t window = length - max_lag;
  const size_t from =
      std::max(min_lag, best_low * factor > factor ? best_low * factor - factor : 1);
  const size_t to = std::min(max_lag, best_low * factor + factor);
  best = -2;
  for (size_t lag = from; lag <= to; ++lag) {
    double energy = 0;
    const double c = Correlate(mono, lag, window, &energy);
    if (c > best) {
      best = c;
      result.lag = lag;
      result.correlation = c;
      result.energy = energy / static_cast<double>(window);
    }
  }
  return result;
}

}  // namespace webrtc
