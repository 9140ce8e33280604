#ifndef MODULES_AUDIO_PROCESSING_OM_LSA_LSA_FFT_H_
#define MODULES_AUDIO_PROCESSING_OM_LSA_LSA_FFT_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {
namespace lsa {

struct ComplexQ {
  int32_t re;
  int32_t im;
};

// Status codes of the transform (negative = failed).
constexpr int kFftBadSize = -1;
constexpr int kFftNullData = -13;

// Fixed-point radix-4 decimation-in-time FFT over N = 4^s points (N <= 16384).
// Twiddles are Q30; the forward direction does not scale, so the caller
// leaves headroom. Sums are formed in 64 bits and saturated to 32 bits.
class LsaFft {
 public:
  explicit LsaFft(size_t n);

  // 0, or kFftBadSize when N is not a power of 4 up to 16384.
  int status() const { return status_; }
  size_t size() const { return n_; }

  // In place, X[k] = sum x[j] e^(-2 pi i jk / N). Returns 0 or a negative code.
  int Forward(ComplexQ* data) const;
  // In place inverse: the forward transform, elements 1 .. N-1 reversed,
  // then divided by N with an arithmetic shift.
  int Inverse(ComplexQ* data) const;

 private:
  size_t n_;
  int log2n_ = 0;
  int status_ = 0;
  std::vector<uint32_t> digit_reverse_;
  std::vector<int32_t> cos_q30_;  // cos(-2 pi k / N)
  std::vector<int32_t> sin_q30_;  // sin(-2 pi k / N)
};

}  // namespace lsa
}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_OM_LSA_LSA_FFT_H_
