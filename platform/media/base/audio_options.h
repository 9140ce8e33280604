#ifndef MEDIA_BASE_AUDIO_OPTIONS_H_
#define MEDIA_BASE_AUDIO_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace cricket {

// Settings of a local audio source, each empty until someone sets it. The
// voice engine turns them into the audio processing configuration; an empty
// field leaves the current setting alone.
struct AudioOptions {
  AudioOptions();
  ~AudioOptions();

  // Copies every field that is set in `change`.
  void SetAll(const AudioOptions& change);

  bool operator==(const AudioOptions& o) const;
  bool operator!=(const AudioOptions& o) const { return !(*this == o); }

  // "AudioOptions {key: value, ...}" with the fields that are set.
  std::string ToString() const;

  // Audio processing that helps the capture of audio.
  std::optional<bool> echo_cancellation;
  std::optional<bool> auto_gain_control;
  std::optional<bool> noise_suppression;
  std::optional<bool> highpass_filter;
  std::optional<bool> stereo_swapping;
  // Jitter buffer: capacity in packets, fast accelerate mode, minimum delay,
  // and whether retransmissions are taken into account.
  std::optional<int> audio_jitter_buffer_max_packets;
  std::optional<bool> audio_jitter_buffer_fast_accelerate;
  std::optional<int> audio_jitter_buffer_min_delay_ms;
  std::optional<bool> audio_jitter_buffer_enable_rtx_handling;
  std::optional<bool> typing_detection;
  std::optional<bool> experimental_agc;
  std::optional<bool> experimental_ns;
  std::optional<bool> residual_echo_detector;
  // Transmit gain control: target level (dBOv), compression gain (dB) and
  // limiter.
  std::optional<uint16_t> tx_agc_target_dbov;
  std::optional<uint16_t> tx_agc_digital_compression_gain;
  std::optional<bool> tx_agc_limiter;
  std::optional<bool> combined_audio_video_bwe;
  std::optional<bool> audio_network_adaptor;
  std::optional<std::string> audio_network_adaptor_config;

  // Transient (keyboard click) suppression. Informational: the voice engine
  // always runs the suppressor.
  std::optional<bool> transient_suppression;
  // Noise suppression strength: 0 low, 1 moderate, 2 high, 3 very high.
  std::optional<int> noise_suppression_level;
  // The second gain controller, printed as "agc2".
  std::optional<bool> auto_gain_control2;
  // Its fixed digital gain, dB.
  std::optional<float> auto_gain_control2_db;
  // Its adaptive digital controller on or off, and the headroom that
  // controller keeps, dB; set together (true, 20.0) when the engine turns
  // agc2 on.
  std::optional<bool> auto_gain_control2_adaptive_digital;
  std::optional<float> auto_gain_control2_adaptive_digital_margin_db;
  // Initial gain of the adaptive digital controller, dB.
  std::optional<float> agc2_adaptive_digital_init_gain_db;
  // Voice activity detection; wins over typing_detection.
  std::optional<bool> voice_detection;
  // The OM-LSA noise suppressor and the path of its gain table.
  std::optional<bool> noise_suppression_omlsa;
  std::optional<std::string> omlsa_gvalue2_path;
};

}  // namespace cricket

#endif  // MEDIA_BASE_AUDIO_OPTIONS_H_
