#include "api/audio_codecs/opus/audio_encoder_opus_config.h"

#include <algorithm>

namespace webrtc {

AudioEncoderOpusConfig::AudioEncoderOpusConfig()
    : supported_frame_lengths_ms({10, 20, 40, 60, 120}) {}

bool AudioEncoderOpusConfig::IsOk() const {
  static constexpr int kFrameSizes[] = {10, 20, 40, 60, 120};
  if (std::find(std::begin(kFrameSizes), std::end(kFrameSizes), frame_size_ms) ==
      std::end(kFrameSizes)) {
    return false;
  }
  static constexpr int kRates[] = {8000, 12000, 16000, 24000, 48000};
  if (std::find(std::begin(kRates), std::end(kRates), sample_rate_hz) == std::end(kRates)) {
    return false;
  }
  if (num_channels < 1 || num_channels > 2) return false;
  if (bitrate_bps && (*bitrate_bps < kMinBitrateBps || *bitrate_bps > kMaxBitrateBps)) {
    return false;
  }
  if (complexity < 0 || complexity > 10) return false;
  if (max_playback_rate_hz < 1) return false;
  return true;
}

}  // namespace webrtc
