#ifndef MODULES_AUDIO_PROCESSING_AEC_AEC_FFT_H_
#define MODULES_AUDIO_PROCESSING_AEC_AEC_FFT_H_

#include <array>
#include <complex>

#include "modules/audio_processing/aec/aec_common.h"
#include "modules/audio_processing/impl/fft.h"

namespace webrtc {

// The 128-point real transform every stage of the echo canceller uses,
// on fixed-size arrays so that the block path never allocates.
class AecFft {
 public:
  AecFft();

  void Forward(const std::array<float, kAecFftSize>& x, AecSpectrum* X) const;
  // Scaled so that Inverse(Forward(x)) == x.
  void Inverse(const AecSpectrum& X, std::array<float, kAecFftSize>* x) const;

  // x (128 samples) multiplied by a periodic sqrt-Hann window, then
  // transformed: the analysis step of the suppressor's overlap-add.
  void ForwardWindowed(const std::array<float, kAecFftSize>& x, AecSpectrum* X) const;
  const std::array<float, kAecFftSize>& sqrt_hann() const { return sqrt_hann_; }

 private:
  using Buffer = std::array<std::complex<float>, kAecFftSize>;

  Fft fft_;
  std::array<float, kAecFftSize> sqrt_hann_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_AEC_FFT_H_
