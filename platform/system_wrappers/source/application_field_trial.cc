#include "system_wrappers/include/application_field_trial.h"

#include <mutex>

#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace field_trial {
namespace {

std::mutex& AppMutex() {
  static auto* mu = new std::mutex();
  return *mu;
}
std::string& AppText() {
  static auto* text = new std::string();
  return *text;
}

// "name/value/" groups; an empty name or value ends the walk.
std::string FindIn(const std::string& text, const std::string& name) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t name_end = text.find('/', pos);
    if (name_end == std::string::npos || name_end == pos) break;
    const size_t value_end = text.find('/', name_end + 1);
    if (value_end == std::string::npos || value_end == name_end + 1) break;
    if (name_end - pos == name.size() && text.compare(pos, name.size(), name) == 0) {
      return text.substr(name_end + 1, value_end - name_end - 1);
    }
    pos = value_end + 1;
  }
  return std::string();
}

}  // namespace

void InitApplicationFieldTrialsFromString(const char* trials_string) {
  std::lock_guard<std::mutex> lock(AppMutex());
  AppText() = trials_string ? trials_string : "";
}

std::string GetApplicationFieldTrialString() {
  std::lock_guard<std::mutex> lock(AppMutex());
  return AppText();
}

std::string FindApplicationFullName(const std::string& name) {
  std::lock_guard<std::mutex> lock(AppMutex());
  return FindIn(AppText(), name);
}

bool SrtpProtectDisabledByTrial() {
  return FindApplicationFullName(kDisableSrtpProtectTrial).compare(0, 7, "Enabled") == 0;
}

bool WarningLogDisabledByTrial() { return IsEnabled(kDisableWarningLogTrial); }

}  // namespace field_trial
}  // namespace webrtc
