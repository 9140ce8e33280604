#include "system_wrappers/include/field_trial.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "rtc_base/logging.h"

namespace webrtc {
namespace field_trial {
namespace {

// Installed texts are never freed: encoder and worker threads may be reading
// the previous one while a new room installs its own. Rooms reuse a handful
// of distinct texts, so keeping each distinct one costs little.
std::mutex& InstalledMutex() {
  static auto* mu = new std::mutex();
  return *mu;
}
std::set<std::string>& InstalledTexts() {
  static auto* texts = new std::set<std::string>();
  return *texts;
}
std::atomic<const char*> g_trials{""};

// The SVC text is built aside and published whole under this lock, so a
// reader never sees it half-written.
std::mutex& SvcMutex() {
  static auto* mu = new std::mutex();
  return *mu;
}
char g_svc_trials[kSvcTrialBufferSize] = {0};

// Walks "name/value/" groups; an empty name or value ends the walk.
std::string FindInText(const std::string& text, const std::string& name) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t name_end = text.find('/', pos);
    if (name_end == std::string::npos || name_end == pos) break;
    const size_t value_end = text.find('/', name_end + 1);
    if (value_end == std::string::npos || value_end == name_end + 1) break;
    if (text.compare(pos, name_end - pos, name) == 0 && name.size() == name_end - pos) {
      return text.substr(name_end + 1, value_end - name_end - 1);
    }
    pos = value_end + 1;
  }
  return std::string();
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, strlen(prefix), prefix) == 0;
}

}  // namespace

void InitFieldTrialsFromString(const char* trials_string) {
  RTC_LOG(LS_INFO) << "Setting field trial string:" << (trials_string ? trials_string : "");
  {
    std::lock_guard<std::mutex> lock(InstalledMutex());
    auto it = InstalledTexts().insert(trials_string ? trials_string : "").first;
    g_trials.store(it->c_str());
  }
  InitSvcFieldTrialString();
}

const char* GetFieldTrialString() { return g_trials.load(); }

std::string FindFullName(const std::string& name) { return FindInText(g_trials.load(), name); }

bool IsEnabled(const std::string& name) { return StartsWith(FindFullName(name), "Enabled"); }

bool IsDisabled(const std::string& name) { return StartsWith(FindFullName(name), "Disabled"); }

void InitSvcFieldTrialString() {
  static const char kSvc[] = "Zelk-SVC";
  static const char kSvcMode[] = "Zelk-VideoSVCMode";
  std::string built;
  const std::string svc = FindFullName(kSvc);
  // A pair that does not fit is left out whole; 10 and 19 are the name, the
  // two slashes and the terminating zero.
  if (!svc.empty() && built.size() + svc.size() + 10 < kSvcTrialBufferSize) {
    built += std::string(kSvc) + "/" + svc + "/";
  }
  const std::string mode = FindFullName(kSvcMode);
  if (!mode.empty() && built.size() + mode.size() + 19 < kSvcTrialBufferSize) {
    built += std::string(kSvcMode) + "/" + mode + "/";
  }
  {
    std::lock_guard<std::mutex> lock(SvcMutex());
    memset(g_svc_trials, 0, sizeof(g_svc_trials));
    memcpy(g_svc_trials, built.data(), built.size());
  }
  RTC_LOG(LS_INFO) << "Setting svc field trial string:" << built;
}

std::string GetSvcFieldTrialString() {
  std::lock_guard<std::mutex> lock(SvcMutex());
  return std::string(g_svc_trials);
}

std::string FindSvcFullName(const std::string& name) {
  return FindInText(GetSvcFieldTrialString(), name);
}

bool IsSvcEnabled() {
  return IsEnabled("Zelk-BweTcc") && !IsDisabled("Zelk-UserControlVideoAdaption") &&
         IsEnabled("Zelk-CustomizeVideoAdaption") &&
         StartsWith(FindSvcFullName("Zelk-SVC"), "Enabled");
}

}  // namespace field_trial
}  // namespace webrtc
