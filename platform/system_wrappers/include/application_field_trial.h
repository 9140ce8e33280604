#ifndef SYSTEM_WRAPPERS_INCLUDE_APPLICATION_FIELD_TRIAL_H_
#define SYSTEM_WRAPPERS_INCLUDE_APPLICATION_FIELD_TRIAL_H_

#include <string>

// The trials the application set itself, kept apart from the installed
// text (which the engine also builds from settings the service sends).
// Switches that weaken security are read from this text only, so a service
// setting can never turn them on.
namespace webrtc {
namespace field_trial {

// Copies the text; nullptr clears it.
void InitApplicationFieldTrialsFromString(const char* trials_string);
std::string GetApplicationFieldTrialString();
// The value of trial `name` in the application's text, or "".
std::string FindApplicationFullName(const std::string& name);

// "ZELK-DisableSrtpProtect" is Enabled in the application's text: RTP and
// RTCP go out and are taken in without SRTP protection.
constexpr char kDisableSrtpProtectTrial[] = "ZELK-DisableSrtpProtect";
bool SrtpProtectDisabledByTrial();

// "ZELK-DisableWarningLog" is Enabled in the installed text: quiets the
// warnings a media server of the service produces routinely.
constexpr char kDisableWarningLogTrial[] = "ZELK-DisableWarningLog";
bool WarningLogDisabledByTrial();

}  // namespace field_trial
}  // namespace webrtc

#endif  // SYSTEM_WRAPPERS_INCLUDE_APPLICATION_FIELD_TRIAL_H_
