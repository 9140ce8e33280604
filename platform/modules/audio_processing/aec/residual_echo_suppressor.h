#ifndef MODULES_AUDIO_PROCESSING_AEC_RESIDUAL_ECHO_SUPPRESSOR_H_
#define MODULES_AUDIO_PROCESSING_AEC_RESIDUAL_ECHO_SUPPRESSOR_H_

#include "modules/audio_processing/aec/aec_common.h"
#include "modules/audio_processing/aec/aec_fft.h"
#include "modules/audio_processing/aec/subtractor.h"

namespace webrtc {

// Removes what echo the linear filter leaves, per frequency bin: the
// residual is the filter's echo estimate scaled down by how much the filter
// already removes in that bin (learnt while only echo is present), and the
// bin's gain drops where that residual is a large part of the error. Where
// near-end speech dominates the error the gain stays near 1.
//
// Works with sqrt-Hann windows and 50% overlap on two blocks, so its output
// lags its input by one block.
class ResidualEchoSuppressor {
 public:
  ResidualEchoSuppressor();

  // `render_active`: the aligned render carries signal.
  void Process(const AecBlock& capture, const Subtractor::Output& linear, bool render_active,
               AecBlock* output);
  // For the signal above 8 kHz, which has no filter of its own: the mean
  // gain of the upper half of the band in the last block.
  float high_band_gain() const { return high_band_gain_; }
  void Reset();

 private:
  AecFft fft_;
  AecBlock previous_capture_{};
  AecBlock previous_error_{};
  AecBlock previous_echo_{};
  std::array<float, kAecBlockSize> overlap_{};
  AecBinArray erle_;  // linear, >= 1
  AecBinArray erle_capture_power_{};
  AecBinArray erle_error_power_{};
  AecBinArray smoothed_error_power_{};
  AecBinArray smoothed_residual_power_{};
  float high_band_gain_ = 1.0f;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_RESIDUAL_ECHO_SUPPRESSOR_H_
