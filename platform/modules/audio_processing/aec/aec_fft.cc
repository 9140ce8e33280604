#include "modules/audio_processing/aec/aec_fft.h"

#include <cmath>
#include <utility>

namespace webrtc {

namespace {
constexpr double kPi = 3.14159265358979323846;
}  // namespace

AecFft::AecFft() {
  for (size_t k = 0; k < twiddles_.size(); ++k) {
    const double phase = -2.0 * kPi * static_cast<double>(k) / kAecFftSize;
    twiddles_[k] = std::complex<float>(static_cast<float>(std::cos(phase)),
                                       static_cast<float>(std::sin(phase)));
  }
  size_t bits = 0;
  while ((size_t{1} << bits) < kAecFftSize)
    ++bits;
  for (size_t i = 0; i < kAecFftSize; ++i) {
    size_t r = 0;
    for (size_t b = 0; b < bits; ++b)
      if (i & (size_t{1} << b))
        r |= size_t{1} << (bits - 1 - b);
    bit_reverse_[i] = r;
  }
  // Periodic, so that the squared windows of 50%-overlapping frames sum to 1.
  for (size_t i = 0; i < kAecFftSize; ++i)
    sqrt_hann_[i] = static_cast<float>(
        std::sqrt(0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / kAecFftSize)));
}

void AecFft::Transform(Buffer* data, bool inverse) const {
  Buffer& a = *data;
  for (size_t i = 0; i < kAecFftSize; ++i)
    if (i < bit_reverse_[i])
      std::swap(a[i], a[bit_reverse_[i]]);
  for (size_t len = 2; len <= kAecFftSize; len <<= 1) {
    const size_t half = len / 2;
    const size_t step = kAecFftSize / len;
    for (size_t start = 0; start < kAecFftSize; start += len) {
      for (size_t j = 0; j < half; ++j) {
        std::complex<float> w = twiddles_[j * step];
        if (inverse)
          w = std::conj(w);
        const std::complex<float> t = w * a[start + j + half];
        a[start + j + half] = a[start + j] - t;
        a[start + j] += t;
      }
    }
  }
}

void AecFft::Forward(const std::array<float, kAecFftSize>& x, AecSpectrum* X) const {
  Buffer a;
  for (size_t i = 0; i < kAecFftSize; ++i)
    a[i] = std::complex<float>(x[i], 0.0f);
  Transform(&a, false);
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
  Transform(&a, true);
  const float scale = 1.0f / kAecFftSize;
  for (size_t i = 0; i < kAecFftSize; ++i)
    (*x)[i] = a[i].real() * scale;
}

}  // namespace webrtc
