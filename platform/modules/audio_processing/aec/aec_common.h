#ifndef MODULES_AUDIO_PROCESSING_AEC_AEC_COMMON_H_
#define MODULES_AUDIO_PROCESSING_AEC_AEC_COMMON_H_

#include <array>
#include <cstddef>

namespace webrtc {

// The echo canceller works on the 0-8 kHz band at 16 kHz, in blocks of 64
// samples (4 ms); each block is filtered in the frequency domain over two
// blocks (overlap-save), hence 128-point transforms with 65 bins.
constexpr int kAecBandRateHz = 16000;
constexpr size_t kAecBlockSize = 64;
constexpr size_t kAecFftSize = 2 * kAecBlockSize;
constexpr size_t kAecFftBins = kAecFftSize / 2 + 1;
constexpr int kAecBlockMs = 4;
// One 10 ms frame of the band.
constexpr size_t kAecBandFrameSize = kAecBandRateHz / 100;

// Half spectrum of a real 128-sample frame.
struct AecSpectrum {
  std::array<float, kAecFftBins> re{};
  std::array<float, kAecFftBins> im{};

  void Clear() {
    re.fill(0.0f);
    im.fill(0.0f);
  }
  // |X(k)|^2 per bin.
  void Power(std::array<float, kAecFftBins>* power) const {
    for (size_t k = 0; k < kAecFftBins; ++k)
      (*power)[k] = re[k] * re[k] + im[k] * im[k];
  }
};

using AecBinArray = std::array<float, kAecFftBins>;
using AecBlock = std::array<float, kAecBlockSize>;

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_AEC_COMMON_H_
