#ifndef MODULES_AUDIO_PROCESSING_OM_LSA_LSA_TRANSFORM_H_
#define MODULES_AUDIO_PROCESSING_OM_LSA_LSA_TRANSFORM_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/audio_processing/om_lsa/lsa_fft.h"
#include "modules/audio_processing/om_lsa/lsa_gain_layer.h"

namespace webrtc {
namespace lsa {

constexpr int kTransformNullInput = -17;
constexpr int kTransformNullOutput = -18;

// Analysis, gain and synthesis of one pair of overlapping frames: frame A is
// block[0, N), frame B is block[N/2, 3N/2). Both real frames travel through
// one complex FFT (A as the real part, B as the imaginary part) under a
// square-root Hann window, so analysis and synthesis windows multiply to a
// Hann window that overlap-adds to unity at hop N/2; one inverse FFT brings
// both back.
class LsaTransform {
 public:
  LsaTransform(size_t n, std::vector<int32_t> gains);

  int status() const { return fft_.status(); }
  size_t size() const { return n_; }

  // `block` holds 3N/2 samples carrying 16-bit integer values; the two
  // windowed, processed frames are added into `processed` (3N/2 samples).
  int ProcessPair(const float* block, float* processed, int64_t frame_index);

 private:
  const size_t n_;
  const size_t hop_;
  LsaFft fft_;
  const std::vector<int32_t> window_q15_;
  std::vector<ComplexQ> packed_;
  std::vector<ComplexQ> spectra_;  // X_A in [0, N), X_B in [N, 2N)
  LsaGainLayer gain_;
};

}  // namespace lsa
}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_OM_LSA_LSA_TRANSFORM_H_
