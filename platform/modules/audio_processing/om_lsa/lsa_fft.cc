#include "modules/audio_processing/om_lsa/lsa_fft.h"

#include <algorithm>
#include <cmath>

#include "modules/audio_processing/om_lsa/lsa_fixed_point.h"

namespace webrtc {
namespace lsa {

namespace {

constexpr size_t kMaxSize = 16384;
constexpr double kPi = 3.14159265358979323846;

struct Wide {
  int64_t re;
  int64_t im;
};

// x * (c + i s) with Q30 twiddles.
inline Wide Rotate(const ComplexQ& x, int32_t c, int32_t s) {
  return {(int64_t{x.re} * c - int64_t{x.im} * s) >> 30,
          (int64_t{x.re} * s + int64_t{x.im} * c) >> 30};
}

inline ComplexQ Narrow(int64_t re, int64_t im) {
  return {SaturateToInt32(re), SaturateToInt32(im)};
}

}  // namespace

LsaFft::LsaFft(size_t n) : n_(n) {
  size_t digits = 0;
  size_t size = 1;
  while (size < n && size < kMaxSize) {
    size *= 4;
    ++digits;
  }
  if (n < 4 || size != n) {
    status_ = kFftBadSize;
    return;
  }
  log2n_ = static_cast<int>(2 * digits);
  digit_reverse_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    size_t value = i;
    size_t reversed = 0;
    for (size_t d = 0; d < digits; ++d) {
      reversed = reversed * 4 + (value & 3);
      value >>= 2;
    }
    digit_reverse_[i] = static_cast<uint32_t>(reversed);
  }
  cos_q30_.resize(n);
  sin_q30_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const double angle = -2.0 * kPi * static_cast<double>(k) / static_cast<double>(n);
    cos_q30_[k] = SaturateToInt32(std::llround(std::cos(angle) * 1073741824.0));
    sin_q30_[k] = SaturateToInt32(std::llround(std::sin(angle) * 1073741824.0));
  }
}

int LsaFft::Forward(ComplexQ* data) const {
  if (status_ < 0)
    return status_;
  if (data == nullptr)
    return kFftNullData;
  for (size_t i = 0; i < n_; ++i) {
    const size_t j = digit_reverse_[i];
    if (j > i)
      std::swap(data[i], data[j]);
  }
  // Each stage merges four sub-transforms of length `quarter` into one of
  // length 4 * quarter.
  for (size_t quarter = 1; quarter < n_; quarter *= 4) {
    const size_t length = quarter * 4;
    const size_t stride = n_ / length;  // twiddle step in the N-point table
    for (size_t group = 0; group < n_; group += length) {
      for (size_t j = 0; j < quarter; ++j) {
        ComplexQ* x = data + group + j;
        const size_t t1 = j * stride;
        const Wide a0 = {x[0].re, x[0].im};
        const Wide a1 = Rotate(x[quarter], cos_q30_[t1], sin_q30_[t1]);
        const Wide a2 = Rotate(x[2 * quarter], cos_q30_[2 * t1], sin_q30_[2 * t1]);
        const Wide a3 = Rotate(x[3 * quarter], cos_q30_[3 * t1], sin_q30_[3 * t1]);
        const Wide s02 = {a0.re + a2.re, a0.im + a2.im};
        const Wide d02 = {a0.re - a2.re, a0.im - a2.im};
        const Wide s13 = {a1.re + a3.re, a1.im + a3.im};
        const Wide d13 = {a1.re - a3.re, a1.im - a3.im};
        x[0] = Narrow(s02.re + s13.re, s02.im + s13.im);
        // -i * d13 = (d13.im, -d13.re)
        x[quarter] = Narrow(d02.re + d13.im, d02.im - d13.re);
        x[2 * quarter] = Narrow(s02.re - s13.re, s02.im - s13.im);
        x[3 * quarter] = Narrow(d02.re - d13.im, d02.im + d13.re);
      }
    }
  }
  return 0;
}

int LsaFft::Inverse(ComplexQ* data) const {
  const int result = Forward(data);
  if (result < 0)
    return result;
  std::reverse(data + 1, data + n_);
  for (size_t i = 0; i < n_; ++i) {
    data[i].re >>= log2n_;
    data[i].im >>= log2n_;
  }
  return 0;
}

}  // namespace lsa
}  // namespace webrtc
