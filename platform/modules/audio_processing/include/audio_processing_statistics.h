#ifndef MODULES_AUDIO_PROCESSING_INCLUDE_AUDIO_PROCESSING_STATISTICS_H_
#define MODULES_AUDIO_PROCESSING_INCLUDE_AUDIO_PROCESSING_STATISTICS_H_

#include <cstdint>
#include <optional>

namespace webrtc {

// What the capture path measured; a value is empty while its component is
// off or has nothing to say yet.
struct AudioProcessingStats {
  std::optional<bool> voice_detected;
  // A keystroke-like transient in the last capture block.
  std::optional<bool> typing_noise_detected;
  // Echo canceller, dB.
  std::optional<double> echo_return_loss;
  std::optional<double> echo_return_loss_enhancement;
  std::optional<double> divergent_filter_fraction;
  std::optional<int32_t> delay_median_ms;
  std::optional<int32_t> delay_standard_deviation_ms;
  std::optional<double> residual_echo_likelihood;
  std::optional<double> residual_echo_likelihood_recent_max;
  // The echo canceller's estimate of the render-to-capture delay.
  std::optional<int32_t> delay_ms;
  // Echo canceller events since it was created (0 without one): echo-path
  // gain changes, delay changes, resets after a render overrun, render
  // underruns, saturated capture blocks, coarse-filter selections.
  std::optional<int32_t> gain_change_count;
  std::optional<int32_t> delay_nlms_change_count;
  std::optional<int32_t> bufferflush_overrun_change_count;
  std::optional<int32_t> buffer_underrun_change_count;
  std::optional<int32_t> capture_signal_saturation_count;
  std::optional<int32_t> use_coarse_filter_count;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_INCLUDE_AUDIO_PROCESSING_STATISTICS_H_
