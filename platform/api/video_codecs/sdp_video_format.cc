#include "api/video_codecs/sdp_video_format.h"

#include <strings.h>

#include <sstream>

namespace webrtc {
namespace {

std::string ParamOr(const SdpVideoFormat::Parameters& params, const std::string& key,
                    const std::string& fallback) {
  auto it = params.find(key);
  return it == params.end() ? fallback : it->second;
}

}  // namespace

SdpVideoFormat::SdpVideoFormat(const std::string& name) : name(name) {}
SdpVideoFormat::SdpVideoFormat(const std::string& name, const Parameters& parameters)
    : name(name), parameters(parameters) {}
SdpVideoFormat::SdpVideoFormat(const SdpVideoFormat&) = default;
SdpVideoFormat::SdpVideoFormat(SdpVideoFormat&&) = default;
SdpVideoFormat& SdpVideoFormat::operator=(const SdpVideoFormat&) = default;
SdpVideoFormat& SdpVideoFormat::operator=(SdpVideoFormat&&) = default;
SdpVideoFormat::~SdpVideoFormat() = default;

bool SdpVideoFormat::IsSameCodec(const SdpVideoFormat& other) const {
  if (strcasecmp(name.c_str(), other.name.c_str()) != 0) return false;
  if (strcasecmp(name.c_str(), "H264") != 0) return true;
  // The profile (first byte pair of profile-level-id) and packetization
  // mode decide; the level may differ.
  const std::string a = ParamOr(parameters, "profile-level-id", "42e01f");
  const std::string b = ParamOr(other.parameters, "profile-level-id", "42e01f");
  return strncasecmp(a.c_str(), b.c_str(), 4) == 0 &&
         ParamOr(parameters, "packetization-mode", "0") ==
             ParamOr(other.parameters, "packetization-mode", "0");
}

std::string SdpVideoFormat::ToString() const {
  std::ostringstream out;
  out << "[encoder] Codec name: " << name << ", parameters: {";
  for (const auto& kv : parameters) out << " " << kv.first << "=" << kv.second;
  out << " }"
      << " bForceHardEncoder:" << (bForceHardEncoder ? 1 : 0);
  return out.str();
}

bool operator==(const SdpVideoFormat& a, const SdpVideoFormat& b) {
  return a.name == b.name && a.parameters == b.parameters &&
         a.bForceHardEncoder == b.bForceHardEncoder;
}

}  // namespace webrtc
