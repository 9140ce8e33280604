#ifndef MODULES_AUDIO_PROCESSING_AEC_SUBTRACTOR_H_
#define MODULES_AUDIO_PROCESSING_AEC_SUBTRACTOR_H_

#include <cstddef>

#include "modules/audio_processing/aec/adaptive_fir_filter.h"
#include "modules/audio_processing/aec/aec_common.h"
#include "modules/audio_processing/aec/aec_fft.h"
#include "modules/audio_processing/aec/render_delay_buffer.h"

namespace webrtc {

// The linear echo canceller of one capture channel: a refined filter whose
// step follows its own uncertainty (so that near-end speech, which the
// render cannot explain, barely moves it) and a coarse filter with a fixed
// large step that follows echo-path changes fast. Each block's output is
// the better one's error.
class Subtractor {
 public:
  // Block energies are sums of squares of the 64 samples.
  struct Output {
    AecBlock error;  // the chosen filter's
    AecBlock echo;   // the chosen filter's echo estimate
    float capture_energy = 0.0f;
    float refined_error_energy = 0.0f;
    float coarse_error_energy = 0.0f;
    float refined_echo_energy = 0.0f;
    float coarse_echo_energy = 0.0f;
    bool coarse_chosen = false;
    // The echo path's gain moved and the filters were rescaled to it.
    bool gain_change_detected = false;
  };

  explicit Subtractor(size_t partitions);

  // `adapt` is false while the capture cannot be trusted (saturation).
  void Process(const RenderDelayBuffer& render, size_t delay, const AecBlock& capture,
               bool adapt, Output* output);

  // The alignment delay moved by `delay_change` blocks (new minus old).
  void HandleDelayChange(int delay_change);
  // The caller knows the echo path's gain changed (for instance the
  // capture level was moved): learn faster for a while.
  void HandleGainChange();
  void Reset();

  // Linear echo return loss enhancement in dB, smoothed over blocks with
  // render (0 before any).
  float erle_db() const;
  bool converged() const;

 private:
  void AdaptCoarse(const RenderDelayBuffer& render, size_t delay, const AecBlock& error,
                   const AecBinArray& render_power);
  void AdaptRefined(const RenderDelayBuffer& render, size_t delay, const AecBlock& error,
                    const AecBinArray& render_power);
  void DetectGainChange(const AecBlock& error, const AecBlock& echo, Output* output);

  AecFft fft_;
  AdaptiveFirFilter refined_;
  AdaptiveFirFilter coarse_;
  // Uncertainty of the refined filter per bin (squared gain).
  AecBinArray uncertainty_;
  float smoothed_capture_energy_ = 0.0f;
  float smoothed_error_energy_ = 0.0f;  // the better filter's
  float smoothed_refined_error_energy_ = 0.0f;
  int gain_change_run_ = 0;
  int gain_change_holdoff_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AEC_SUBTRACTOR_H_
