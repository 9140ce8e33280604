#include "modules/video_coding/receive/receive_field_trials.h"

#include <cerrno>
#include <cstdlib>

#include "system_wrappers/include/field_trial.h"

namespace webrtc {

bool SpsPpsIdrIsH264KeyframeEnabled() {
  return field_trial::IsEnabled("WebRTC-SpsPpsIdrIsH264Keyframe");
}

int64_t SendNackDelayMsFromTrial() {
  constexpr int64_t kMaxDelayMs = 10000;
  std::string value = field_trial::FindFullName("WebRTC-SendNackDelayMs");
  if (value.empty() || value.size() > 6) return 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
  }
  int64_t delay = std::strtoll(value.c_str(), nullptr, 10);
  return delay <= kMaxDelayMs ? delay : 0;
}

std::optional<std::string> FieldTrialParam(const std::string& name, const std::string& key) {
  std::string value = field_trial::FindFullName(name);
  if (value.find(key) == std::string::npos) return std::nullopt;
  size_t colon = value.rfind(':');
  return colon == std::string::npos ? value : value.substr(colon + 1);
}

bool IsFecVersion2() {
  std::optional<std::string> version = FieldTrialParam("Zelk-FECVersion", "version:");
  return version && *version == "2.0";
}

}  // namespace webrtc
