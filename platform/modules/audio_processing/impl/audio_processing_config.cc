// AudioProcessing::Config::ToString.
#include <sstream>

#include "modules/audio_processing/include/audio_processing.h"

namespace webrtc {

std::string AudioProcessing::Config::ToString() const {
  std::ostringstream out;
  out << std::boolalpha << "AudioProcessing::Config{ pre_amplifier: { enabled: "
      << pre_amplifier.enabled << ", fixed_gain_factor: " << pre_amplifier.fixed_gain_factor
      << " }, capture_level_adjustment: { enabled: " << capture_level_adjustment.enabled
      << ", pre_gain_factor: " << capture_level_adjustment.pre_gain_factor
      << ", post_gain_factor: " << capture_level_adjustment.post_gain_factor
      << " }, high_pass_filter: { enabled: " << high_pass_filter.enabled
      << " }, echo_canceller: { enabled: " << echo_canceller.enabled
      << ", mobile_mode: " << echo_canceller.mobile_mode
      << " }, noise_suppression: { enabled: " << noise_suppression.enabled
      << ", level: " << static_cast<int>(noise_suppression.level)
      << ", noise_suppression_omlsa: " << noise_suppression.noise_suppression_omlsa
      << ", noise_suppression_omlsa_path: " << noise_suppression.noise_suppression_omlsa_path
      << " }, transient_suppression: { enabled: " << transient_suppression.enabled
      << " }, voice_detection: { enabled: " << voice_detection.enabled
      << " }, gain_controller1: { enabled: " << gain_controller1.enabled
      << ", mode: " << static_cast<int>(gain_controller1.mode)
      << ", target_level_dbfs: " << gain_controller1.target_level_dbfs
      << ", compression_gain_db: " << gain_controller1.compression_gain_db
      << ", enable_limiter: " << gain_controller1.enable_limiter
      << ", analog_level_minimum: " << gain_controller1.analog_level_minimum
      << ", analog_level_maximum: " << gain_controller1.analog_level_maximum
      << " }, gain_controller2: { enabled: " << gain_controller2.enabled
      << ", fixed_digital: { gain_db: " << gain_controller2.fixed_digital.gain_db
      << " }, adaptive_digital: { enabled: " << gain_controller2.adaptive_digital.enabled
      << ", initial_gain_db: " << gain_controller2.adaptive_digital.initial_gain_db
      << ", max_gain_db: " << gain_controller2.adaptive_digital.max_gain_db
      << ", headroom_db: " << gain_controller2.adaptive_digital.headroom_db
      << ", max_gain_change_db_per_second: "
      << gain_controller2.adaptive_digital.max_gain_change_db_per_second
      << ", max_output_noise_level_dbfs: "
      << gain_controller2.adaptive_digital.max_output_noise_level_dbfs
      << " } }, residual_echo_detector: { enabled: " << residual_echo_detector.enabled << " } }";
  return out.str();
}

}  // namespace webrtc
