#ifndef API_AUDIO_CODECS_AUDIO_FORMAT_H_
#define API_AUDIO_CODECS_AUDIO_FORMAT_H_

#include <map>
#include <string>

namespace webrtc {

// An audio codec as SDP names it: "opus/48000/2" with its fmtp parameters.
struct SdpAudioFormat {
  using Parameters = std::map<std::string, std::string>;

  SdpAudioFormat() = default;
  SdpAudioFormat(std::string name, int clockrate_hz, size_t num_channels);
  SdpAudioFormat(std::string name, int clockrate_hz, size_t num_channels, Parameters param);

  // Names compare without regard to case, as SDP does.
  bool Matches(const SdpAudioFormat& o) const;
  bool operator==(const SdpAudioFormat& o) const;
  bool operator!=(const SdpAudioFormat& o) const { return !(*this == o); }

  std::string ToString() const;

  std::string name;
  int clockrate_hz = 0;
  size_t num_channels = 0;
  Parameters parameters;
};

// What a codec implementation can do with a format.
struct AudioCodecInfo {
  int sample_rate_hz = 0;
  size_t num_channels = 0;
  int default_bitrate_bps = 0;
  int min_bitrate_bps = 0;
  int max_bitrate_bps = 0;
  bool allow_comfort_noise = true;
  bool supports_network_adaption = false;
};

}  // namespace webrtc

#endif  // API_AUDIO_CODECS_AUDIO_FORMAT_H_
