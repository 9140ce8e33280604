#ifndef API_AUDIO_CODECS_OPUS_AUDIO_ENCODER_OPUS_CONFIG_H_
#define API_AUDIO_CODECS_OPUS_AUDIO_ENCODER_OPUS_CONFIG_H_

#include <cstddef>
#include <optional>
#include <vector>

namespace webrtc {

// How an Opus encoder runs; filled from SDP (AudioEncoderOpusImpl::SdpToConfig)
// or by hand.
struct AudioEncoderOpusConfig {
  static constexpr int kDefaultFrameSizeMs = 20;
  // The bit rates libopus accepts.
  static constexpr int kMinBitrateBps = 6000;
  static constexpr int kMaxBitrateBps = 510000;

  enum class ApplicationMode { kVoip, kAudio };

  AudioEncoderOpusConfig();

  // True when every field is in the range the encoder supports.
  bool IsOk() const;

  int frame_size_ms = kDefaultFrameSizeMs;
  int sample_rate_hz = 48000;
  size_t num_channels = 1;
  ApplicationMode application = ApplicationMode::kVoip;
  // Target bit rate; the encoder's default for the channel count when unset.
  std::optional<int> bitrate_bps;
  bool fec_enabled = false;
  // Constant bit rate instead of variable.
  bool cbr_enabled = false;
  // The highest rate the far end plays out; the encoder limits its audio
  // bandwidth to half of it.
  int max_playback_rate_hz = 48000;
  // 0 (fastest) to 10 (best).
  int complexity = 9;
  bool dtx_enabled = false;
  // Frame lengths the encoder may be switched between, in ms.
  std::vector<int> supported_frame_lengths_ms;
};

}  // namespace webrtc

#endif  // API_AUDIO_CODECS_OPUS_AUDIO_ENCODER_OPUS_CONFIG_H_
