#include "modules/audio_processing/aec/aec_fft.h"

#include <cmath>

namespace webrtc {

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

AecFft::AecFft() : fft_(kAecFftSize) {
  // Periodic, so that the squared windows of 50%-overlapping frames sum to 1.
  for (size_t i = 0; i < kAecFftSize; ++i)
    sqrt_hann_[i] = static_cast<float>(
        std::sqrt(0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / kAecFftSize)));
}

void AecFft::Forward(const std::array<float, kAecFftSize>& x, AecSpectrum* X) const {
  Buffer a;
  for (size_t i = 0; i < kAecFftSize; ++i)
    a[i] = std::complex<float>(x[i], 0.0f);
  fft_.Transform(a.data(), false);
  for (size_t k = 0; k < kAecFftBins; ++k) {
    X->re[k] = a[k].real();
    X->im[k] = a[k].imag();
  }
}

void AecFft::ForwardWindowed(const std::array<float, kAecFftSize>& x, AecSpectrum* X) const {
  std::array<float, kAecFftSize> windowed;
  for (size_t i = 0; i < kAecFftSize; ++i)
    windowed[i] = x[i] * sqrt_hann_[i];
  Forward(windowed, X);
}

void AecFft::Inverse(const AecSpectrum& X, std::array<float, kAecFftSize>* x) const {
  Buffer a;
  for (size_t k = 0; k < kAecFftBins; ++k)
    a[k] = std::complex<float>(X.re[k], X.im[k]);
  // The spectrum of a real signal is Hermitian; the DC and Nyquist bins
  // must be real.
  a[0] = std::complex<float>(X.re[0], 0.0f);
  a[kAecFftSize / 2] = std::complex<float>(X.re[kAecFftSize / 2], 0.0f);
  for (size_t k = kAecFftBins; k < kAecFftSize; ++k)
    a[k] = std::conj(a[kAecFftSize - k]);
  fft_.Transform(a.data(), true);
  const float scale = 1.0f / kAecFftSize;
  for (size_t i = 0; i < kAecFftSize; ++i)
    (*x)[i] = a[i].real() * scale;
}

}  // namespace webrtc
