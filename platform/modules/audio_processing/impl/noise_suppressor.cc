#include "modules/audio_processing/impl/noise_suppressor.h"

#include <algorithm>
#include <cmath>

#include "modules/audio_processing/impl/audio_buffer.h"

namespace webrtc {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kFloors[] = {0.5f, 0.25f, 0.126f, 0.063f};
constexpr float kOverSubtraction[] = {1.0f, 1.2f, 1.5f, 2.0f};
// Frames averaged into the first noise estimate.
constexpr int kStartupFrames = 20;
// Noise follows bins whose SNR is low; elsewhere it creeps up so that a
// louder background is still learnt.
constexpr float kNoiseOnlySnr = 3.0f;
constexpr float kNoiseSmoothing = 0.95f;
constexpr float kNoiseCreep = 1.001f;
constexpr float kDecisionDirected = 0.98f;
constexpr float kGainSmoothing = 0.3f;
constexpr size_t kMedianHalfWidth = 8;

size_t NextPowerOfTwo(size_t n) {
  size_t p = 2;
  while (p < n)
    p <<= 1;
  return p;
}

}  // namespace

NoiseSuppressor::NoiseSuppressor(Level level, int sample_rate_hz, size_t num_channels)
    : level_(static_cast<Level>(std::clamp(static_cast<int>(level), 0, 3))),
      sample_rate_hz_(sample_rate_hz),
      block_(static_cast<size_t>(std::max(1, sample_rate_hz / 100))),
      frame_(2 * block_),
      fft_(NextPowerOfTwo(frame_)),
      window_(frame_),
      spectrum_(fft_.size()),
      channels_(num_channels),
      floor_(kFloors[level_]),
      over_subtraction_(kOverSubtraction[level_]) {
  // sqrt-Hann analysis and synthesis windows overlap-add to one at a hop of
  // half their length.
  for (size_t i = 0; i < frame_; ++i)
    window_[i] = static_cast<float>(std::sin(kPi * (static_cast<double>(i) + 0.5) / frame_));
  const size_t bins = fft_.size() / 2 + 1;
  for (Channel& ch : channels_) {
    ch.previous.assign(block_, 0.0f);
    ch.overlap.assign(block_, 0.0f);
    ch.noise.assign(bins, 0.0f);
    ch.smooth_noise.assign(bins, 0.0f);
    ch.last_clean.assign(bins, 0.0f);
    ch.gain.assign(bins, 1.0f);
  }
}

NoiseSuppressor::~NoiseSuppressor() = default;

float NoiseSuppressor::noise_power(size_t channel) const {
  if (channel >= channels_.size())
    return 0.0f;
  float sum = 0.0f;
  for (float n : channels_[channel].noise)
    sum += n;
  return sum;
}

void NoiseSuppressor::Process(AudioBuffer* audio) {
  const size_t channels = std::min(audio->num_channels(), channels_.size());
  for (size_t c = 0; c < channels; ++c)
    Process(audio->channels()[c], audio->num_frames(), c);
}

void NoiseSuppressor::Process(float* samples, size_t num_frames, size_t channel) {
  if (samples == nullptr || num_frames != block_ || channel >= channels_.size())
    return;
  Channel& ch = channels_[channel];
  const size_t n = fft_.size();
  const size_t bins = n / 2 + 1;

  std::fill(spectrum_.begin(), spectrum_.end(), std::complex<float>(0.0f, 0.0f));
  for (size_t i = 0; i < block_; ++i) {
    spectrum_[i] = ch.previous[i] * window_[i];
    spectrum_[block_ + i] = samples[i] * window_[block_ + i];
  }
  std::copy(samples, samples + block_, ch.previous.begin());
  fft_.Forward(&spectrum_);

  ++ch.frames;
  for (size_t k = 0; k < bins; ++k) {
    const float power = std::norm(spectrum_[k]);
    float& noise = ch.noise[k];
    if (ch.frames <= kStartupFrames) {
      noise += (power - noise) / static_cast<float>(ch.frames);
    } else if (power < kNoiseOnlySnr * ch.smooth_noise[k]) {
      noise = kNoiseSmoothing * noise + (1.0f - kNoiseSmoothing) * power;
    } else {
      noise *= kNoiseCreep;
    }
  }
  for (size_t k = 0; k < bins; ++k) {
    const size_t lo = k > kMedianHalfWidth ? k - kMedianHalfWidth : 0;
    const size_t hi = std::min(bins, k + kMedianHalfWidth + 1);
    scratch_.assign(ch.noise.begin() + lo, ch.noise.begin() + hi);
    auto mid = scratch_.begin() + scratch_.size() / 2;
    std::nth_element(scratch_.begin(), mid, scratch_.end());
    ch.smooth_noise[k] = *mid;
  }
  for (size_t k = 0; k < bins; ++k) {
    const float power = std::norm(spectrum_[k]);
    const float lambda = std::max(ch.smooth_noise[k] * over_subtraction_, 1e-3f);
    const float post_snr = power / lambda;
    const float prior_snr = kDecisionDirected * ch.last_clean[k] / lambda +
                            (1.0f - kDecisionDirected) * std::max(post_snr - 1.0f, 0.0f);
    float g = std::max(prior_snr / (1.0f + prior_snr), floor_);
    // A little smoothing over time keeps isolated noise bins from ringing.
    g = kGainSmoothing * ch.gain[k] + (1.0f - kGainSmoothing) * g;
    g = std::max(g, floor_);
    ch.gain[k] = g;
    ch.last_clean[k] = g * g * power;
    spectrum_[k] *= g;
    if (k > 0 && k < n / 2)
      spectrum_[n - k] = std::conj(spectrum_[k]);
  }
  fft_.Inverse(&spectrum_);

  for (size_t i = 0; i < block_; ++i) {
    samples[i] = ch.overlap[i] + spectrum_[i].real() * window_[i];
    ch.overlap[i] = spectrum_[block_ + i].real() * window_[block_ + i];
  }
}

}  // namespace webrtc
