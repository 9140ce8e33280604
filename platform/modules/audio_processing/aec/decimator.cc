#include "modules/audio_processing/aec/decimator.h"

#include <algorithm>
#include <cmath>

namespace webrtc {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kCutoff = 1800.0 / kAecBandRateHz;  // cycles per sample
}  // namespace

Decimator::Decimator() {
  const double middle = (kTaps - 1) / 2.0;
  double sum = 0.0;
  std::array<double, kTaps> h;
  for (size_t n = 0; n < kTaps; ++n) {
    const double t = n - middle;
    const double sinc = t == 0.0 ? 2.0 * kCutoff : std::sin(2.0 * kPi * kCutoff * t) / (kPi * t);
    const double w = 0.54 - 0.46 * std::cos(2.0 * kPi * n / (kTaps - 1));  // Hamming
    h[n] = sinc * w;
    sum += h[n];
  }
  for (size_t n = 0; n < kTaps; ++n)
    taps_[n] = static_cast<float>(h[n] / sum);
  Reset();
}

void Decimator::Reset() { buffer_.fill(0.0f); }

void Decimator::Decimate(const AecBlock& in, std::array<float, kOutputSize>* out) {
  std::copy(in.begin(), in.end(), buffer_.begin() + (kTaps - 1));
  for (size_t m = 0; m < kOutputSize; ++m) {
    const size_t newest = kTaps - 1 + (m + 1) * kFactor - 1;
    float acc = 0.0f;
    for (size_t j = 0; j < kTaps; ++j)
      acc += taps_[j] * buffer_[newest - j];
    (*out)[m] = acc;
  }
  // Keep the last kTaps - 1 inputs for the next block.
  std::copy(buffer_.end() - (kTaps - 1), buffer_.end(), buffer_.begin());
}

}  // namespace webrtc
