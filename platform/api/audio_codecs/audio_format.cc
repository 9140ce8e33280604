#include "api/audio_codecs/audio_format.h"

#include <strings.h>

#include <sstream>
#include <utility>

namespace webrtc {

SdpAudioFormat::SdpAudioFormat(std::string name, int clockrate_hz, size_t num_channels)
    : name(std::move(name)), clockrate_hz(clockrate_hz), num_channels(num_channels) {}

SdpAudioFormat::SdpAudioFormat(std::string name, int clockrate_hz, size_t num_channels,
                               Parameters param)
    : name(std::move(name)),
      clockrate_hz(clockrate_hz),
      num_channels(num_channels),
      parameters(std::move(param)) {}

bool SdpAudioFormat::Matches(const SdpAudioFormat& o) const {
  return strcasecmp(name.c_str(), o.name.c_str()) == 0 && clockrate_hz == o.clockrate_hz &&
         num_channels == o.num_channels;
}

bool SdpAudioFormat::operator==(const SdpAudioFormat& o) const {
  return Matches(o) && parameters == o.parameters;
}

std::string SdpAudioFormat::ToString() const {
  std::ostringstream os;
  os << "{name: " << name << ", clockrate_hz: " << clockrate_hz
     << ", num_channels: " << num_channels << ", parameters: {";
  const char* sep = "";
  for (const auto& kv : parameters) {
    os << sep << kv.first << ": " << kv.second;
    sep = ", ";
  }
  os << "}}";
  return os.str();
}

}  // namespace webrtc
