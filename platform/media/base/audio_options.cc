#include "media/base/audio_options.h"

#include <sstream>

namespace cricket {
namespace {

template <class T>
void SetFrom(std::optional<T>* s, const std::optional<T>& o) {
  if (o) *s = o;
}

template <class T>
void Print(std::ostringstream* os, const char* key, const std::optional<T>& value) {
  if (value) *os << key << ": " << *value << ", ";
}

void Print(std::ostringstream* os, const char* key, const std::optional<bool>& value) {
  if (value) *os << key << ": " << (*value ? "true" : "false") << ", ";
}

}  // namespace

AudioOptions::AudioOptions() = default;
AudioOptions::~AudioOptions() = default;

void AudioOptions::SetAll(const AudioOptions& change) {
  SetFrom(&echo_cancellation, change.echo_cancellation);
  SetFrom(&auto_gain_control, change.auto_gain_control);
  SetFrom(&noise_suppression, change.noise_suppression);
  SetFrom(&highpass_filter, change.highpass_filter);
  SetFrom(&stereo_swapping, change.stereo_swapping);
  SetFrom(&audio_jitter_buffer_max_packets, change.audio_jitter_buffer_max_packets);
  SetFrom(&audio_jitter_buffer_fast_accelerate, change.audio_jitter_buffer_fast_accelerate);
  SetFrom(&audio_jitter_buffer_min_delay_ms, change.audio_jitter_buffer_min_delay_ms);
  SetFrom(&audio_jitter_buffer_enable_rtx_handling,
          change.audio_jitter_buffer_enable_rtx_handling);
  SetFrom(&typing_detection, change.typing_detection);
  SetFrom(&experimental_agc, change.experimental_agc);
  SetFrom(&experimental_ns, change.experimental_ns);
  SetFrom(&residual_echo_detector, change.residual_echo_detector);
  SetFrom(&tx_agc_target_dbov, change.tx_agc_target_dbov);
  SetFrom(&tx_agc_digital_compression_gain, change.tx_agc_digital_compression_gain);
  SetFrom(&tx_agc_limiter, change.tx_agc_limiter);
  SetFrom(&combined_audio_video_bwe, change.combined_audio_video_bwe);
  SetFrom(&audio_network_adaptor, change.audio_network_adaptor);
  SetFrom(&audio_network_adaptor_config, change.audio_network_adaptor_config);
  SetFrom(&transient_suppression, change.transient_suppression);
  SetFrom(&noise_suppression_level, change.noise_suppression_level);
  SetFrom(&auto_gain_control2, change.auto_gain_control2);
  SetFrom(&auto_gain_control2_db, change.auto_gain_control2_db);
  SetFrom(&auto_gain_control2_adaptive_digital, change.auto_gain_control2_adaptive_digital);
  SetFrom(&auto_gain_control2_adaptive_digital_margin_db,
          change.auto_gain_control2_adaptive_digital_margin_db);
  SetFrom(&agc2_adaptive_digital_init_gain_db, change.agc2_adaptive_digital_init_gain_db);
  SetFrom(&voice_detection, change.voice_detection);
  SetFrom(&noise_suppression_omlsa, change.noise_suppression_omlsa);
  SetFrom(&omlsa_gvalue2_path, change.omlsa_gvalue2_path);
}

bool AudioOptions::operator==(const AudioOptions& o) const {
  return echo_cancellation == o.echo_cancellation && auto_gain_control == o.auto_gain_control &&
         noise_suppression == o.noise_suppression && highpass_filter == o.highpass_filter &&
         stereo_swapping == o.stereo_swapping &&
         audio_jitter_buffer_max_packets == o.audio_jitter_buffer_max_packets &&
         audio_jitter_buffer_fast_accelerate == o.audio_jitter_buffer_fast_accelerate &&
         audio_jitter_buffer_min_delay_ms == o.audio_jitter_buffer_min_delay_ms &&
         audio_jitter_buffer_enable_rtx_handling == o.audio_jitter_buffer_enable_rtx_handling &&
         typing_detection == o.typing_detection && experimental_agc == o.experimental_agc &&
         experimental_ns == o.experimental_ns &&
         residual_echo_detector == o.residual_echo_detector &&
         tx_agc_target_dbov == o.tx_agc_target_dbov &&
         tx_agc_digital_compression_gain == o.tx_agc_digital_compression_gain &&
         tx_agc_limiter == o.tx_agc_limiter &&
         combined_audio_video_bwe == o.combined_audio_video_bwe &&
         audio_network_adaptor == o.audio_network_adaptor &&
         audio_network_adaptor_config == o.audio_network_adaptor_config &&
         transient_suppression == o.transient_suppression &&
         noise_suppression_level == o.noise_suppression_level &&
         auto_gain_control2 == o.auto_gain_control2 &&
         auto_gain_control2_db == o.auto_gain_control2_db &&
         auto_gain_control2_adaptive_digital == o.auto_gain_control2_adaptive_digital &&
         auto_gain_control2_adaptive_digital_margin_db ==
             o.auto_gain_control2_adaptive_digital_margin_db &&
         agc2_adaptive_digital_init_gain_db == o.agc2_adaptive_digital_init_gain_db &&
         voice_detection == o.voice_detection &&
         noise_suppression_omlsa == o.noise_suppression_omlsa &&
         omlsa_gvalue2_path == o.omlsa_gvalue2_path;
}

std::string AudioOptions::ToString() const {
  std::ostringstream os;
  os << "AudioOptions {";
  Print(&os, "aec", echo_cancellation);
  Print(&os, "agc", auto_gain_control);
  Print(&os, "ns", noise_suppression);
  Print(&os, "hf", highpass_filter);
  Print(&os, "swap", stereo_swapping);
  Print(&os, "audio_jitter_buffer_max_packets", audio_jitter_buffer_max_packets);
  Print(&os, "audio_jitter_buffer_fast_accelerate", audio_jitter_buffer_fast_accelerate);
  Print(&os, "audio_jitter_buffer_min_delay_ms", audio_jitter_buffer_min_delay_ms);
  Print(&os, "audio_jitter_buffer_enable_rtx_handling", audio_jitter_buffer_enable_rtx_handling);
  Print(&os, "typing", typing_detection);
  Print(&os, "experimental_agc", experimental_agc);
  Print(&os, "experimental_ns", experimental_ns);
  Print(&os, "residual_echo_detector", residual_echo_detector);
  Print(&os, "tx_agc_target_dbov", tx_agc_target_dbov);
  Print(&os, "tx_agc_digital_compression_gain", tx_agc_digital_compression_gain);
  Print(&os, "tx_agc_limiter", tx_agc_limiter);
  Print(&os, "combined_audio_video_bwe", combined_audio_video_bwe);
  Print(&os, "audio_network_adaptor", audio_network_adaptor);
  // Of the processing extensions only the second gain controller is shown.
  Print(&os, "agc2", auto_gain_control2);
  os << "}";
  return os.str();
}

}  // namespace cricket
