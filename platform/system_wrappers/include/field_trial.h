#ifndef SYSTEM_WRAPPERS_INCLUDE_FIELD_TRIAL_H_
#define SYSTEM_WRAPPERS_INCLUDE_FIELD_TRIAL_H_

#include <string>

// Field trials: switches carried as one text of "Name/Value/" groups.
namespace webrtc {
namespace field_trial {

// Installs the main trial text (nullptr clears it) and rebuilds the SVC
// trial text from it. The text is copied and every installed copy is kept,
// so a reader on another thread never sees a freed text.
void InitFieldTrialsFromString(const char* trials_string);
// The installed main text ("" when none).
const char* GetFieldTrialString();

// The value of trial `name` in the main text, or "".
std::string FindFullName(const std::string& name);
// The value begins with "Enabled" / "Disabled".
bool IsEnabled(const std::string& name);
bool IsDisabled(const std::string& name);

// The private SVC trial text: at most "Zelk-SVC/<v>/" and
// "Zelk-VideoSVCMode/<v>/", taken from the main text.
constexpr size_t kSvcTrialBufferSize = 512;
void InitSvcFieldTrialString();
std::string GetSvcFieldTrialString();
std::string FindSvcFullName(const std::string& name);
bool IsSvcEnabled();

}  // namespace field_trial
}  // namespace webrtc

#endif  // SYSTEM_WRAPPERS_INCLUDE_FIELD_TRIAL_H_
