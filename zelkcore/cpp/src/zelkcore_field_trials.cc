/*
 * Turns the service's answer into one field trial string, a run of "name/value/" pairs that starts
 * with the fixed trials. Values that would break this format are left out and their trial names
 * handed back.
 */
#include "zelkcore_field_trials.h"

namespace zelk {
namespace {

// Always on for the engine's rooms.
constexpr char kFixedTrials[] =
    "ZELK-DisableWarningLog/Enabled/"
    "WebRTC-Pacer-PadInSilence/Enabled/"
    "WebRTC-SpsPpsIdrIsH264Keyframe/Enabled/"
    "WebRTC-FlexFEC-03-Advertised/Enabled/WebRTC-FlexFEC-03/Enabled/"
    "WebRTC-SendNackDelayMs/10/";

// Off is written out too, so a switch gives "Zelk-SVC/Disabled/" and not an absent trial.
std::string Switch(const char* name, bool enabled) {
  return std::string(name) + (enabled ? "/Enabled/" : "/Disabled/");
}

// "name/" + prefix + value + "/", unless the value would end the trial
// early and start one of its own.
void AppendValue(const char* name, const char* prefix, const std::string& value,
                 std::vector<std::string>* refused, std::string* text) {
  // An empty value drops the trial without counting as refused. A value of "1" for the SVC mode
  // gives "Zelk-VideoSVCMode/mode:1/".
  if (value.empty()) return;
  if (value.find('/') != std::string::npos) {
    if (refused) refused->push_back(name);
    return;
  }
  *text += std::string(name) + "/" + prefix + value + "/";
}

}  // namespace

// The list of refused names is optional and only appended to, so earlier entries stay.
std::string BuildServiceFieldTrials(const ZcoreVTResult& r, int32_t user_control_video_adaption,
                                    std::vector<std::string>* refused) {
  std::string text = kFixedTrials;
  text += Switch("Zelk-BweTcc", r.sdk_tcc_enabled != 0);
  text += Switch("Zelk-CustomizeVideoAdaption", r.sdk_video_adaption_enabled != 0);
  // Any number but 0 and 1 leaves this trial out altogether, which differs from disabling it.
  if (user_control_video_adaption == 1 || user_control_video_adaption == 0) {
    text += Switch("Zelk-UserControlVideoAdaption", user_control_video_adaption == 1);
  }
  // Either of the two flags is enough to turn it on.
  text += Switch("Zelk-SVC", r.sdk_svc_enabled != 0 || r.extend_svc != 0);
  text += Switch("Zelk-X264", r.extend_x264 != 0);
  text += Switch("Zelk-AudioDn2", r.extend_audio_dn2 != 0);
  AppendValue("Zelk-VideoSVCMode", "mode:", r.sdk_video_svc_mode, refused, &text);
  text += Switch("Zelk-VideoCanbeClosed", r.sdk_video_can_close_enabled != 0);
  text += Switch("Zelk-AudioAdaption", r.sdk_audio_adaption_enabled != 0);
  text += Switch("Zelk-FECRedundancy", r.sdk_fec_redundancy_enabled != 0);
  AppendValue("Zelk-FECVersion", "version:", r.sdk_fec_version, refused, &text);
  text += Switch("Zelk-VideoNego", r.sdk_base_on_demand_enabled != 0);
  return text;
}

}  // namespace zelk
