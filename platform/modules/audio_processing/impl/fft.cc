#include "modules/audio_processing/impl/fft.h"

#include <cmath>
#include <utility>

#include "rtc_base/checks.h"

namespace webrtc {

Fft::Fft(size_t size) : size_(size), twiddles_(size / 2), bit_reverse_(size) {
  RTC_CHECK(size >= 2 && (size & (size - 1)) == 0);
  const double pi = 3.14159265358979323846;
  for (size_t k = 0; k < size / 2; ++k) {
    const double a = -2.0 * pi * static_cast<double>(k) / static_cast<double>(size);
    twiddles_[k] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
  }
  size_t bits = 0;
  while ((size_t{1} << bits) < size)
    ++bits;
  for (size_t i = 0; i < size; ++i) {
    size_t r = 0;
    for (size_t b = 0; b < bits; ++b)
      if (i & (size_t{1} << b))
        r |= size_t{1} << (bits - 1 - b);
    bit_reverse_[i] = r;
  }
}

void Fft::Forward(std::vector<std::complex<float>>* data) const {
  RTC_CHECK(data->size() == size_);
  Transform(data->data(), false);
}

void Fft::Inverse(std::vector<std::complex<float>>* data) const {
  RTC_CHECK(data->size() == size_);
  Transform(data->data(), true);
  const float scale = 1.0f / static_cast<float>(size_);
  for (auto& v : *data)
    v *= scale;
}

void Fft::Transform(std::complex<float>* x, bool inverse) const {
  for (size_t i = 0; i < size_; ++i)
    if (i < bit_reverse_[i])
      std::swap(x[i], x[bit_reverse_[i]]);
  for (size_t len = 2; len <= size_; len <<= 1) {
    const size_t half = len / 2;
    const size_t step = size_ / len;
    for (size_t start = 0; start < size_; start += len) {
      for (size_t k = 0; k < half; ++k) {
        // The product written out: std::complex's operator* checks each
        // result for the infinities of C's complex rules, which slowed the
        // transform by a third and cannot arise from audio samples.
        const float wr = twiddles_[k * step].real();
        const float wi = inverse ? -twiddles_[k * step].imag() : twiddles_[k * step].imag();
        const std::complex<float> b = x[start + k + half];
        const std::complex<float> t(wr * b.real() - wi * b.imag(), wr * b.imag() + wi * b.real());
        x[start + k + half] = x[start + k] - t;
        x[start + k] += t;
      }
    }
  }
}

}  // namespace webrtc
