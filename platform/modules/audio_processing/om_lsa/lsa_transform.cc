#include "modules/audio_processing/om_lsa/lsa_transform.h"

#include <utility>

#include "modules/audio_processing/om_lsa/lsa_fixed_point.h"
#include "modules/audio_processing/om_lsa/lsa_tables.h"

namespace webrtc {
namespace lsa {

LsaTransform::LsaTransform(size_t n, std::vector<int32_t> gains)
    : n_(n),
      hop_(n / 2),
      fft_(n),
      window_q15_(SqrtHannWindowQ15(n)),
      packed_(n),
      spectra_(2 * n),
      gain_(n, std::move(gains)) {}

int LsaTransform::ProcessPair(const float* block, float* processed, int64_t frame_index) {
  if (status() < 0)
    return status();
  if (block == nullptr)
    return kTransformNullInput;
  if (processed == nullptr)
    return kTransformNullOutput;

  for (size_t j = 0; j < n_; ++j) {
    const int64_t w = window_q15_[j];
    packed_[j].re = static_cast<int32_t>((w * ToSample16(block[j])) >> 9);
    packed_[j].im = static_cast<int32_t>((w * ToSample16(block[hop_ + j])) >> 9);
  }
  int result = fft_.Forward(packed_.data());
  if (result < 0)
    return result;

  // Split Z = FFT(a + i b) into the spectra of a and b.
  ComplexQ* xa = spectra_.data();
  ComplexQ* xb = spectra_.data() + n_;
  for (size_t k = 0; k < n_; ++k) {
    const ComplexQ& z = packed_[k];
    const ComplexQ& zm = packed_[k == 0 ? 0 : n_ - k];
    xa[k].re = static_cast<int32_t>((int64_t{z.re} + zm.re) >> 1);
    xa[k].im = static_cast<int32_t>((int64_t{z.im} - zm.im) >> 1);
    xb[k].re = static_cast<int32_t>((int64_t{z.im} + zm.im) >> 1);
    xb[k].im = static_cast<int32_t>((int64_t{zm.re} - z.re) >> 1);
  }

  gain_.Process(xa, frame_index);
  gain_.Process(xb, frame_index + 1);

  // Both processed spectra are conjugate-symmetric, so one inverse of
  // X_A + i X_B returns frame A in the real part and frame B in the
  // imaginary part.
  for (size_t k = 0; k < n_; ++k) {
    packed_[k].re = SaturateToInt32(int64_t{xa[k].re} - xb[k].im);
    packed_[k].im = SaturateToInt32(int64_t{xa[k].im} + xb[k].re);
  }
  if ((result = fft_.Inverse(packed_.data())) < 0)
    return result;
  for (size_t j = 0; j < n_; ++j) {
    const int64_t w = window_q15_[j];
    processed[j] += static_cast<float>((int64_t{packed_[j].re} * w) >> 21);
    processed[hop_ + j] += static_cast<float>((int64_t{packed_[j].im} * w) >> 21);
  }
  return 0;
}

}  // namespace lsa
}  // namespace webrtc
