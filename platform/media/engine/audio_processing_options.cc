#include "media/engine/audio_processing_options.h"

#include <cmath>

#include "rtc_base/logging.h"

namespace cricket {
namespace {

using Config = webrtc::AudioProcessing::Config;

// A dB option that is not a finite number leaves its setting alone.
bool Usable(const std::optional<float>& value) { return value && std::isfinite(*value); }

}  // namespace

webrtc::AudioProcessing::Config AudioOptionsToApmConfig(const AudioOptions& options,
                                                        Config config) {
  if (options.echo_cancellation) {
    config.echo_canceller.enabled = *options.echo_cancellation;
    config.echo_canceller.mobile_mode = false;
  }
  if (options.auto_gain_control) {
    config.gain_controller1.enabled = *options.auto_gain_control;
    config.gain_controller1.mode = Config::GainController1::kFixedDigital;
    config.gain_controller1.analog_level_minimum = 0;
    config.gain_controller1.analog_level_maximum = 255;
  }
  if (options.tx_agc_target_dbov)
    config.gain_controller1.target_level_dbfs = *options.tx_agc_target_dbov;
  if (options.tx_agc_digital_compression_gain)
    config.gain_controller1.compression_gain_db = *options.tx_agc_digital_compression_gain;
  if (options.tx_agc_limiter) config.gain_controller1.enable_limiter = *options.tx_agc_limiter;
  if (options.highpass_filter) config.high_pass_filter.enabled = *options.highpass_filter;
  if (options.residual_echo_detector)
    config.residual_echo_detector.enabled = *options.residual_echo_detector;
  if (options.noise_suppression) {
    config.noise_suppression.enabled = *options.noise_suppression;
    config.noise_suppression.level = Config::NoiseSuppression::kHigh;
    RTC_LOG(LS_INFO) << "NS set to " << *options.noise_suppression;
  }
  if (options.noise_suppression_level && *options.noise_suppression_level >= 0 &&
      *options.noise_suppression_level <= 3) {
    config.noise_suppression.level =
        static_cast<Config::NoiseSuppression::Level>(*options.noise_suppression_level);
  }
  if (options.typing_detection) {
    RTC_LOG(LS_INFO) << "Typing detection is enabled? " << *options.typing_detection;
    config.voice_detection.enabled = *options.typing_detection;
  }
  if (options.auto_gain_control2) config.gain_controller2.enabled = *options.auto_gain_control2;
  if (Usable(options.auto_gain_control2_db))
    config.gain_controller2.fixed_digital.gain_db = *options.auto_gain_control2_db;
  if (options.auto_gain_control2_adaptive_digital)
    config.gain_controller2.adaptive_digital.enabled = *options.auto_gain_control2_adaptive_digital;
  if (Usable(options.auto_gain_control2_adaptive_digital_margin_db))
    config.gain_controller2.adaptive_digital.headroom_db =
        *options.auto_gain_control2_adaptive_digital_margin_db;
  if (Usable(options.agc2_adaptive_digital_init_gain_db))
    config.gain_controller2.adaptive_digital.initial_gain_db =
        *options.agc2_adaptive_digital_init_gain_db;
  // Wins over the typing-detection switch above.
  if (options.voice_detection) config.voice_detection.enabled = *options.voice_detection;
  config.transient_suppression.enabled = true;
  if (options.noise_suppression_omlsa)
    config.noise_suppression.noise_suppression_omlsa = *options.noise_suppression_omlsa;
  if (options.omlsa_gvalue2_path)
    config.noise_suppression.noise_suppression_omlsa_path = *options.omlsa_gvalue2_path;
  return config;
}

}  // namespace cricket
