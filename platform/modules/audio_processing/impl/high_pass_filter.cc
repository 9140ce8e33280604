#include "modules/audio_processing/impl/high_pass_filter.h"

#include <algorithm>
#include <cmath>

#include "modules/audio_processing/impl/audio_buffer.h"

namespace webrtc {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCutoffHz = 100.0;
// Pole quality factors of a fourth-order Butterworth filter.
constexpr double kQ[2] = {0.54119610, 1.30656296};

}  // namespace

HighPassFilter::HighPassFilter(int sample_rate_hz, size_t num_channels)
    : sample_rate_hz_(sample_rate_hz), state_(num_channels) {
  // Bilinear-transform high-pass sections.
  const double w0 = 2.0 * kPi * kCutoffHz / (sample_rate_hz > 0 ? sample_rate_hz : 16000);
  const double cos_w0 = std::cos(w0);
  for (size_t s = 0; s < 2; ++s) {
    const double alpha = std::sin(w0) / (2.0 * kQ[s]);
    const double a0 = 1.0 + alpha;
    sections_[s].b0 = (1.0 + cos_w0) / 2.0 / a0;
    sections_[s].b1 = -(1.0 + cos_w0) / a0;
    sections_[s].b2 = (1.0 + cos_w0) / 2.0 / a0;
    sections_[s].a1 = -2.0 * cos_w0 / a0;
    sections_[s].a2 = (1.0 - alpha) / a0;
  }
  Reset();
}

void HighPassFilter::Reset() {
  for (ChannelState& channel : state_)
    for (auto& section : channel)
      section.fill(0.0);
}

void HighPassFilter::Process(AudioBuffer* audio) {
  const size_t channels = std::min(audio->num_channels(), state_.size());
  for (size_t c = 0; c < channels; ++c)
    Process(audio->channels()[c], audio->num_frames(), c);
}

void HighPassFilter::Process(float* samples, size_t num_frames, size_t channel) {
  if (samples == nullptr || channel >= state_.size())
    return;
  ChannelState& st = state_[channel];
  for (size_t i = 0; i < num_frames; ++i) {
    double x = samples[i];
    for (size_t s = 0; s < 2; ++s) {
      const Biquad& q = sections_[s];
      auto& m = st[s];  // x1, x2, y1, y2
      const double y = q.b0 * x + q.b1 * m[0] + q.b2 * m[1] - q.a1 * m[2] - q.a2 * m[3];
      m[1] = m[0];
      m[0] = x;
      m[3] = m[2];
      m[2] = y;
      x = y;
    }
    samples[i] = static_cast<float>(x);
  }
}

}  // namespace webrtc
