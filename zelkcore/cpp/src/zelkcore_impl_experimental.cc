// The experimental configuration: settings without operations of their own,
// taken at the next RequestVT, Initialize or EnterRoom.
#include <json/json.h>

#include <string>

#include "base/json_helpers.h"
#include "rtc_base/logging.h"
#include "vt/zcore_vt_log_text.h"
#include "zelkcore_impl.h"
#include "zelkcore_impl_location.h"

namespace zelk {
namespace {

// Members of the wrong type are ignored, like missing ones.
bool Member(const Json::Value& section, const char* key, Json::Value* out) {
  // isObject has to come first: jsoncpp's isMember fails an assertion when asked of a text or a
  // number. On false, out keeps what it held, which the callers use to keep their current
  // settings.
  if (!section.isObject() || !section.isMember(key)) return false;
  *out = section[key];
  return true;
}
bool TextMember(const Json::Value& section, const char* key, std::string* out) {
  Json::Value v;
  if (!Member(section, key, &v) || !v.isString()) return false;
  *out = v.asString();
  return true;
}
bool IntMember(const Json::Value& section, const char* key, int32_t* out) {
  Json::Value v;
  // isInt judges the value, not its spelling: 3.0 passes as 3, while 3.5, a quoted "3" and numbers
  // beyond 32 bits are ignored.
  if (!Member(section, key, &v) || !v.isInt()) return false;
  *out = v.asInt();
  return true;
}
bool BoolMember(const Json::Value& section, const char* key, bool* out) {
  Json::Value v;
  if (!Member(section, key, &v) || !v.isBool()) return false;
  *out = v.asBool();
  return true;
}
bool FloatMember(const Json::Value& section, const char* key, float* out) {
  Json::Value v;
  // Whole numbers count as well, so 6 gives 6.0f. The bool check keeps true from being read as
  // 1.0f.
  if (!Member(section, key, &v) || !v.isNumeric() || v.isBool()) return false;
  *out = static_cast<float>(v.asDouble());
  return true;
}

}  // namespace

// Nothing here asks for initialized_, so settings can be given before Initialize. The result
// speaks of the text alone: -1 for null or empty, -2 when it does not parse, otherwise 0, even if
// members were ignored.
int32_t ZELKCoreImpl::CallExperimentalAPI(const char* json) {
  const std::string text = json ? json : "";
  return calls_->Run(ENGINE_HERE("CallExperimentalAPI"), -1, [&]() -> int32_t {
    ZLOG(LS_INFO) << "CallExperimentalAPI, jsonStr: " << VTTextForLog(text);
    if (text.empty()) {
      ZLOG(LS_WARNING) << "jsonStr invalid";
      return -1;
    }
    Json::Value root;
    if (!ParseJson(text, &root)) {
      ZLOG(LS_WARNING) << "json parse failed, jsonStr: " << VTTextForLog(text);
      return -2;
    }
    ApplyGlobalConfig(root["zelk.global.config"]);
    std::string comments;
    // An empty text is accepted here, unlike for the urls below, so the comments can be cleared
    // again.
    if (TextMember(root["zelk.app.config"], "comments", &comments)) vt_params_.comments = comments;
    // "zelk.video.params" is accepted and has no effect.
    ApplyAudioConfig(root["zelk.audio.config"]);
    return 0;
  });
}

void ZELKCoreImpl::ApplyGlobalConfig(const Json::Value& section) {
  if (!section.isObject()) return;
  std::string url;
  if (TextMember(section, "api_url", &url) && !url.empty()) vt_params_.api_url = url;
  if (TextMember(section, "api_url_backup", &url) && !url.empty()) {
    vt_params_.backup_api_url = url;
  }
  if (TextMember(section, "sdk_domain", &url) && !url.empty()) {
    join_config_.error_report_url = url;
  }
  int32_t value = 0;
  if (IntMember(section, "room_type", &value) && (value == 0 || value == 1)) {
    join_config_.room_type = value;
  }
  // The switch is a number, not a bool: 1 turns it on, 0 off, and true or 2 leaves it unchanged.
  if (IntMember(section, "silence", &value) && (value == 0 || value == 1)) {
    join_config_.silence = value == 1;
  }
  Json::Value proxies;
  if (Member(section, "proxies", &proxies) && proxies.isArray()) {
    // The new list replaces the old one as a whole, so an empty array removes all proxies, while a
    // missing or mistyped member keeps them.
    vt_params_.proxies.clear();
    for (const Json::Value& proxy : proxies) vt_params_.proxies.push_back(proxy);
  }
  Json::Value native_log;
  if (Member(section, "native_log", &native_log) && native_log.isObject()) {
    bool enable = false;
    // Without a log_reporter_ the switch is dropped, not stored for later.
    if (BoolMember(native_log, "enable", &enable) && log_reporter_) {
      log_reporter_->SetNativeLogEnabled(enable);
    }
    if (IntMember(native_log, "level", &value) && value >= 0 && value <= 4) ApplyLogLevel(value);
  }
}

void ZELKCoreImpl::ApplyAudioConfig(const Json::Value& section) {
  if (!section.isObject()) return;
  MrlJoinConfig& c = join_config_;
  int32_t ns_level = 0;
  if (IntMember(section, "ns_level", &ns_level)) c.ns_level = ns_level;
  // The readers write straight into the join config and their results can be ignored: a missing or
  // mistyped member leaves the field as it is.
  BoolMember(section, "aec", &c.aec);
  BoolMember(section, "ns", &c.ns);
  BoolMember(section, "agc", &c.agc);
  BoolMember(section, "agc2", &c.agc2);
  FloatMember(section, "agc2_gain_db", &c.agc2_gain_db);
  bool dump = false;
  // Without this member the dump settings stay untouched. With true but no path the dump is
  // switched off; with false the stored path remains but is not used to enable anything.
  if (BoolMember(section, "aec_dump_enable", &dump)) {
    std::string path;
    // A dump needs somewhere to go.
    c.aec_dump_enable = dump && TextMember(section, "aec_dump_file_path", &path) && !path.empty();
    if (c.aec_dump_enable) c.aec_dump_file_path = path;
  }
  BoolMember(section, "voice_detection_enable", &c.voice_detection_enable);
  FloatMember(section, "agc2_adaptive_digital_init_gain_db", &c.agc2_adaptive_digital_init_gain_db);
  std::string omlsa_path;
  if (TextMember(section, "audio_omlsa_file_path", &omlsa_path) && !omlsa_path.empty()) {
    c.audio_omlsa_file_path = omlsa_path;
  } else {
    c.audio_omlsa_enable = false;
  }
}

}  // namespace zelk
