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
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_INCLUDE_AUDIO_PROCESSING_STATISTICS_H_
