#include "modules/audio_processing/aec/band_splitter.h"

#include <algorithm>
#include <cmath>

#include "modules/audio_processing/aec/aec_common.h"
#include "rtc_base/checks.h"

namespace webrtc {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Taps per unit of the rate factor: a 145-tap filter at 48 kHz, whose
// transition band (about 6.5-8 kHz) keeps aliasing into the band low.
constexpr size_t kTapsPerFactor = 48;

// Windowed-sinc low-pass with unit gain at DC; `cutoff` in cycles per sample.
std::vector<float> LowPass(size_t length, double cutoff) {
  std::vector<float> taps(length);
  const double middle = (static_cast<double>(length) - 1.0) / 2.0;
  double sum = 0.0;
  std::vector<double> h(length);
  for (size_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) - middle;
    const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin(2.0 * kPi * cutoff * t) / (kPi * t);
    const double w = 0.42 - 0.5 * std::cos(2.0 * kPi * n / (length - 1)) +
                     0.08 * std::cos(4.0 * kPi * n / (length - 1));  // Blackman
    h[n] = sinc * w;
    sum += h[n];
  }
  for (size_t n = 0; n < length; ++n)
    taps[n] = static_cast<float>(h[n] / sum);
  return taps;
}

// Pushes n samples through a fixed delay held in `line` (delay samples long).
void Delay(std::vector<float>* line, const float* in, size_t n, float* out) {
  line->insert(line->end(), in, in + n);
  std::copy(line->begin(), line->begin() + n, out);
  line->erase(line->begin(), line->begin() + n);
}

}  // namespace

BandSplitter::Fir::Fir(const std::vector<float>& taps, size_t factor)
    : taps_(taps), factor_(factor), history_(taps.size() - 1, 0.0f) {}

void BandSplitter::Fir::Decimate(const float* in, size_t n, size_t phase, float* out) {
  const size_t hist = history_.size();
  std::vector<float> buffer(history_);
  buffer.insert(buffer.end(), in, in + n * factor_);
  for (size_t m = 0; m < n; ++m) {
    const size_t newest = hist + m * factor_ + phase;
    float acc = 0.0f;
    for (size_t j = 0; j < taps_.size(); ++j)
      acc += taps_[j] * buffer[newest - j];
    out[m] = acc;
  }
  std::copy(buffer.end() - hist, buffer.end(), history_.begin());
}

void BandSplitter::Fir::Interpolate(const float* in, size_t n, float* out) {
  const size_t hist = history_.size();
  std::vector<float> buffer(history_);
  buffer.insert(buffer.end(), in, in + n);
  const float gain = static_cast<float>(factor_);
  for (size_t i = 0; i < n; ++i) {
    const size_t newest = hist + i;
    for (size_t p = 0; p < factor_; ++p) {
      float acc = 0.0f;
      for (size_t j = p, back = 0; j < taps_.size(); j += factor_, ++back)
        acc += taps_[j] * buffer[newest - back];
      out[i * factor_ + p] = gain * acc;
    }
  }
  std::copy(buffer.end() - hist, buffer.end(), history_.begin());
}

BandSplitter::BandSplitter(int sample_rate_hz, size_t band_latency)
    : rate_(sample_rate_hz), full_frame_(static_cast<size_t>(std::max(0, sample_rate_hz / 100))) {
  RTC_CHECK(sample_rate_hz == 8000 || sample_rate_hz == 16000 || sample_rate_hz == 32000 ||
            sample_rate_hz == 48000);
  if (sample_rate_hz == kAecBandRateHz) {
    delay_ = band_latency;
    return;
  }
  if (sample_rate_hz < kAecBandRateHz) {
    upsampled_ = true;
    factor_ = static_cast<size_t>(kAecBandRateHz / sample_rate_hz);
    taps_ = LowPass(kTapsPerFactor * factor_ + 1, 3700.0 / kAecBandRateHz);
    analysis_.emplace_back(taps_, factor_);
    synthesis_.emplace_back(taps_, factor_);
    delay_ = (taps_.size() - 1 + band_latency) / factor_;
    return;
  }
  factor_ = static_cast<size_t>(sample_rate_hz / kAecBandRateHz);
  taps_ = LowPass(kTapsPerFactor * factor_ + 1, 7500.0 / sample_rate_hz);
  analysis_.emplace_back(taps_, factor_);
  analysis_.emplace_back(taps_, factor_);
  synthesis_.emplace_back(taps_, factor_);
  // Decimating at the last sample of each group and interpolating from its
  // first makes the round trip factor - 1 shorter than the two filters:
  // the residual must be taken at exactly that delay, or the band's own
  // content would leak into it.
  const size_t round_trip = taps_.size() - 1 - (factor_ - 1);
  input_delay_.assign(round_trip, 0.0f);
  residual_delay_length_ = band_latency * factor_;
  residual_delay_.assign(residual_delay_length_, 0.0f);
  delay_ = round_trip + residual_delay_length_;
}

BandSplitter::~BandSplitter() = default;

void BandSplitter::Analyze(const float* full, float* band) {
  if (factor_ == 1) {
    std::copy(full, full + kAecBandFrameSize, band);
    return;
  }
  if (upsampled_) {
    analysis_[0].Interpolate(full, full_frame_, band);
    return;
  }
  analysis_[0].Decimate(full, kAecBandFrameSize, factor_ - 1, band);
  // The residual: what a round trip through the band loses.
  scratch_.resize(full_frame_);
  scratch2_.resize(full_frame_);
  analysis_[1].Interpolate(band, kAecBandFrameSize, scratch_.data());
  Delay(&input_delay_, full, full_frame_, scratch2_.data());
  for (size_t i = 0; i < full_frame_; ++i)
    scratch2_[i] -= scratch_[i];
  Delay(&residual_delay_, scratch2_.data(), full_frame_, scratch_.data());
  // scratch_ now holds the residual that meets this frame's band output.
}

void BandSplitter::Synthesize(const float* band, float high_gain, float* full) {
  if (factor_ == 1) {
    std::copy(band, band + kAecBandFrameSize, full);
    return;
  }
  if (upsampled_) {
    // Even band samples: the interpolation put the input there.
    synthesis_[0].Decimate(band, full_frame_, 0, full);
    return;
  }
  synthesis_[0].Interpolate(band, kAecBandFrameSize, full);
  const float start = last_high_gain_;
  for (size_t i = 0; i < full_frame_; ++i) {
    const float g = start + (high_gain - start) * static_cast<float>(i + 1) / full_frame_;
    full[i] += g * scratch_[i];
  }
  last_high_gain_ = high_gain;
}

}  // namespace webrtc
