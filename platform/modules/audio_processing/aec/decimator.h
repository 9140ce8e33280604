#ifndef MODULES_AUDIO_PROCESSING_AEC_DECIMATOR_H_
#define MODULES_AUDIO_PROCESSING_AEC_DECIMATOR_H_

#include <array>
#include <cstddef>

#include "modules/audio_processing/aec/aec_common.h"

namespace webrtc {

// Low-passes a 16 kHz block and keeps every fourth sample: the delay
// estimator only needs the 0-2 kHz band, where speech has most energy, and
// its filters get four times shorter.
class Decimator {
 public:
  static constexpr size_t kFactor = 4;
  static constexpr size_t kOutputSize = kAecBlockSize / kFactor;

  Decimator();
  void Decimate(const AecBlock& in, std::array<float, kOutputSize>* out);
  void Reset();

 private:
  static constexpr size_t kTaps = 33;
  std::array<float, kTaps> taps_;
  std::array<float, kTaps - 1 + kAecBlockSize> buffer_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_DECIMATOR_H_
