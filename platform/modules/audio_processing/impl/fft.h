#ifndef MODULES_AUDIO_PROCESSING_IMPL_FFT_H_
#define MODULES_AUDIO_PROCESSING_IMPL_FFT_H_

#include <complex>
#include <cstddef>
#include <vector>

namespace webrtc {

// An in-place radix-2 complex FFT of a fixed power-of-two size, with its
// twiddles computed once.
class Fft {
 public:
  explicit Fft(size_t size);  // a power of two, at least 2

  size_t size() const { return size_; }
  void Forward(std::vector<std::complex<float>>* data) const;
  // Scaled by 1/size, so Inverse(Forward(x)) == x.
  void Inverse(std::vector<std::complex<float>>* data) const;
  // The same on size() values in place, for callers with fixed buffers;
  // the inverse is not scaled.
  void Transform(std::complex<float>* data, bool inverse) const;

 private:

  const size_t size_;
  std::vector<std::complex<float>> twiddles_;
  std::vector<size_t> bit_reverse_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_FFT_H_
