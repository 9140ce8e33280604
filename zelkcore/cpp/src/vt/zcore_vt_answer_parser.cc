/*
 * Turns the body of a VT reply into a ZcoreVTAnswer, and reads the address out of a client-IP
 * lookup's reply. ParseVTAnswer works from the outside in: the JSON root, its "data" object,
 * services and trace, then the token in "ut", whose middle part is Base64-decoded and parsed as
 * JSON. The first required step that fails sets a code and message and ends the parse. A token
 * failure therefore still delivers services and trace, while report and settings are read only
 * after the payload has parsed. The Read helpers leave their target alone when a member is missing
 * or of the wrong kind, so defaults survive.
 */
#include "vt/zcore_vt_answer_parser.h"

#include <cmath>
#include <vector>

#include "base/json_helpers.h"
#include "rtc_base/base64.h"

namespace zelk {
namespace {

// The answer or its re-serialized root is appended straight to these texts, so a changed letter or
// trailing blank changes the message the application gets.
const char kNotJsonText[] = "VT response data is not valid json format:";
const char kNoDataText[] = "No 'data' item in VT response: ";
const char kNoUtText[] = "No 'ut' item in VT response: ";
const char kBadUtText[] = "UT item format is invalid: ";
const char kNoPayloadText[] = "UT item does not contain correct payload: ";
const char kBadPayloadText[] = "Failed to parse UT payload: ";

// The "extend" bits and the values they store.
constexpr uint32_t kExtendSvcBit = 1u << 2;
constexpr uint32_t kExtendX264Bit = 1u << 6;
constexpr uint32_t kExtendAudioDn2Bit = 1u << 12;
constexpr uint32_t kExtendOmlsaBit = 1u << 13;
// The stored values are not the bit masks: bit 2 is 4 but stores 2, bit 6 is 64 but stores 32, bit
// 12 is 4096 but stores 2048.
constexpr int32_t kExtendSvcValue = 2;
constexpr int32_t kExtendX264Value = 32;
constexpr int32_t kExtendAudioDn2Value = 2048;
// Eight hexadecimal digits fill a uint32_t; a ninth would push the first one out.
constexpr size_t kMaxExtendChars = 8;

// Touches only code and message, so whatever was read before the failure stays in `out`.
void Fail(ZcoreVTAnswer* out, int32_t code, const std::string& message) {
  out->code = code;
  out->message = message;
}

// A signed 32-bit integer, as a number or as a decimal text; anything else
// leaves `out` as it is.
void ReadInt32(const Json::Value& object, const char* key, int32_t* out) {
  Json::Value value;
  if (!GetValueFromJsonObject(object, key, &value)) return;
  // The conversion goes through a local, so a text such as "2x" cannot disturb `out`.
  int read = 0;
  if (value.isString()) {
    if (GetIntFromJson(value, &read)) *out = read;
  } else if (value.isInt()) {
    *out = value.asInt();
  }
}

// Text members only: a number where a text belongs is not taken.
void ReadText(const Json::Value& object, const char* key, std::string* out) {
  Json::Value value;
  if (GetValueFromJsonObject(object, key, &value) && value.isString()) *out = value.asString();
}

bool ReadPositiveDouble(const Json::Value& object, const char* key, double* out) {
  Json::Value value;
  if (!GetValueFromJsonObject(object, key, &value)) return false;
  double read = 0;
  if (value.isString()) {
    if (!GetDoubleFromJson(value, &read)) return false;
  } else if (value.isDouble()) {
    read = value.asDouble();
  } else {
    return false;
  }
  // NaN needs the isfinite test, because `read <= 0` is false for it.
  if (!std::isfinite(read) || read <= 0) return false;
  *out = read;
  return true;
}

// Keeps empty pieces: "a..c" has an empty middle part.
std::vector<std::string> SplitKeepingEmpty(const std::string& text, char delimiter) {
  // There is at least one part, even for an empty text. "hdr..sig" gives "hdr", "" and "sig",
  // which lets ParseVTAnswer tell an empty payload from a missing part.
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(delimiter, start);
    if (at == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Flattens an object to alternating names and values: {"a":1,"b":"x"} becomes "a,1,b,x". Anything
// but an object, and an empty object, gives an empty text.
std::string CanaryText(const Json::Value& canary) {
  std::string text;
  if (!canary.isObject()) return text;
  for (const std::string& name : canary.getMemberNames()) {
    const Json::Value& value = canary[name];
    std::string value_text;
    if (!GetStringFromJson(value, &value_text)) value_text = JsonValueToString(value);
    if (!text.empty()) text += ",";
    text += name + "," + value_text;
  }
  return text;
}

// Takes `services` by value because its proxies may be replaced before it is serialized; the
// caller's value stays as received.
void ReadServices(Json::Value services, const ZcoreVTRequestParams& params, ZcoreVTAnswer* out) {
  ZcoreVTResult& r = out->result;
  out->has_services = true;
  Json::Value accurate;
  bool accurate_value = true;
  // Starting from true, a missing, null or unreadable flag counts as accurate.
  if (GetValueFromJsonObject(services, "ip_accurate", &accurate) && !accurate.isNull() &&
      GetBoolFromJson(accurate, &accurate_value) && !accurate_value) {
    ReadText(services, "ip_url", &out->ip_url);
    // Without a URL there is nowhere to ask, so the flag stays false even if the service called
    // the address inaccurate.
    out->ip_inaccurate = !out->ip_url.empty();
  }
  ReadText(services, "ip", &r.client_ip);
  ReadText(services, "collection", &r.collection);
  ReadText(services, "detectors", &r.detectors);
  // Must come before the serialization below, since `r.services` is the text that carries the
  // proxies on.
  if (!params.proxies.empty()) services["proxies"] = ValueVectorToJsonArray(params.proxies);
  r.services = JsonValueToString(services);
  int64_t timestamp = 0;
  Json::Value stamp;
  // Only texts and 64-bit integers reach the conversion. `has_timestamp` keeps a missing stamp
  // apart from a stamp of 0.
  if (GetValueFromJsonObject(services, "timestamp", &stamp) &&
      (stamp.isString() || stamp.isInt64()) && GetInt64FromJson(stamp, &timestamp)) {
    out->has_timestamp = true;
    out->timestamp_ms = timestamp;
  }
}

// Each member is read on its own, so one bad threshold keeps its default without costing the
// others.
void ReadReport(const Json::Value& data, ZcoreVTResult* r) {
  Json::Value report, rtc;
  if (!GetValueFromJsonObject(data, "report", &report) ||
      !GetValueFromJsonObject(report, "rtc", &rtc) || !rtc.isObject()) {
    return;
  }
  ReadInt32(rtc, "meet_call_quality_upload_rate_interval",
            &r->meet_call_quality_upload_rate_interval);
  ReadInt32(rtc, "video_loss_rate_threshold", &r->video_loss_rate_threshold);
  ReadInt32(rtc, "audio_loss_rate_threshold", &r->audio_loss_rate_threshold);
  ReadInt32(rtc, "down_video_loss_rate_threshold", &r->down_video_loss_rate_threshold);
  ReadInt32(rtc, "down_audio_loss_rate_threshold", &r->down_audio_loss_rate_threshold);
  ReadInt32(rtc, "send_frame_rate_threshold", &r->send_frame_rate_threshold);
  ReadInt32(rtc, "video_frame_render_interval_threshold",
            &r->video_frame_render_interval_threshold);
  ReadInt32(rtc, "audio_frame_render_interval_threshold",
            &r->audio_frame_render_interval_threshold);
  ReadPositiveDouble(rtc, "audio_opus_encode_redundancy", &r->audio_opus_encode_redundancy);
}

void ReadSettings(const Json::Value& data, ZcoreVTResult* r) {
  Json::Value settings;
  if (!GetValueFromJsonObject(data, "settings", &settings) || !settings.isObject()) return;
  std::string strategy;
  ReadText(settings, "proxy_connect_strategy", &strategy);
  // Any other word, such as "random", matches neither line and leaves the default.
  if (strategy == "sequence") r->proxy_connect_strategy = 0;
  if (strategy == "compete") r->proxy_connect_strategy = 1;
  ReadInt32(settings, "sdk_quic_enabled", &r->sdk_quic_enabled);
  ReadInt32(settings, "sdk_kcp_timeout", &r->sdk_kcp_timeout);
  ReadInt32(settings, "sdk_tcc_enabled", &r->sdk_tcc_enabled);
  ReadInt32(settings, "sdk_video_adaption_enabled", &r->sdk_video_adaption_enabled);
  ReadInt32(settings, "sdk_svc_enabled", &r->sdk_svc_enabled);
  std::string mode;
  ReadText(settings, "sdk_video_svc_mode", &mode);
  if (mode == "L1T1" || mode == "L1T2" || mode == "L1T3" || mode == "L1T4") {
    r->sdk_video_svc_mode = mode;
  }
  std::string extend;
  ReadText(settings, "extend", &extend);
  // A missing "extend" arrives as an empty text, which is refused without a change, so the result
  // can be ignored.
  ParseVTExtendFlags(extend, r);
  ReadInt32(settings, "sdk_video_can_close_enabled", &r->sdk_video_can_close_enabled);
  ReadInt32(settings, "sdk_audio_adaption_enabled", &r->sdk_audio_adaption_enabled);
  ReadInt32(settings, "sdk_fec_redundancy_enabled", &r->sdk_fec_redundancy_enabled);
  ReadText(settings, "sdk_fec_version", &r->sdk_fec_version);
  ReadInt32(settings, "sdk_base_on_demand_enabled", &r->sdk_base_on_demand_enabled);
  ReadInt32(settings, "mtr_report_interval", &r->mtr_report_interval);
}

}  // namespace

// The room comes first in the id although the app is the first argument: ("app", "room", "user")
// gives "room@app@user".
std::string MakeVTClientId(const std::string& app_id, const std::string& room_id,
                           const std::string& user_id) {
  return room_id + "@" + app_id + "@" + user_id;
}

bool ParseVTExtendFlags(const std::string& text, ZcoreVTResult* result) {
  if (text.empty() || text.size() > kMaxExtendChars) return false;
  // Bits gather here and are stored only after the last character has passed, so "20g4" changes
  // nothing.
  uint32_t bits = 0;
  for (char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    bits = (bits << 4) | digit;
  }
  // All four flags are written, so a clear bit resets its flag to 0. "2044" has bits 13, 6 and 2
  // set: svc 2, x264 32, audio_dn2 0, omlsa 1.
  result->extend_svc = (bits & kExtendSvcBit) ? kExtendSvcValue : 0;
  result->extend_x264 = (bits & kExtendX264Bit) ? kExtendX264Value : 0;
  result->extend_audio_dn2 = (bits & kExtendAudioDn2Bit) ? kExtendAudioDn2Value : 0;
  result->extend_omlsa = (bits & kExtendOmlsaBit) ? 1 : 0;
  return true;
}

void ParseVTAnswer(const std::string& answer, const ZcoreVTRequestParams& params,
                   ZcoreVTAnswer* out) {
  *out = ZcoreVTAnswer();
  // Filled in before any check, so a failed answer also carries the request's texts.
  ZcoreVTResult& r = out->result;
  r.app_id = params.app_id;
  r.room_id = params.room_id;
  r.user_id = params.user_id;
  r.sig = params.sig;
  r.comments = params.comments;

  Json::Value root;
  if (!ParseJson(answer, &root)) return Fail(out, kVTAnswerNotJson, kNotJsonText + answer);
  Json::Value data;
  if (!GetValueFromJsonObject(root, "data", &data) || !data.isObject()) {
    return Fail(out, kVTAnswerNoData, kNoDataText + JsonValueToString(root));
  }
  Json::Value services;
  if (GetValueFromJsonObject(data, "services", &services) && services.isObject()) {
    // Done before the token is looked at, so the services, IP hints and timestamp are there even
    // when "ut" is bad.
    ReadServices(services, params, out);
  }
  ReadText(data, "trace", &r.trace);

  Json::Value ut;
  if (!GetValueFromJsonObject(data, "ut", &ut) || !ut.isString()) {
    return Fail(out, kVTAnswerNoUt, kNoUtText + JsonValueToString(root));
  }
  std::vector<std::string> parts = SplitKeepingEmpty(ut.asString(), '.');
  // More than three parts are accepted; only the second is decoded.
  if (parts.size() < 3) return Fail(out, kVTAnswerBadUt, kBadUtText + JsonValueToString(root));
  if (parts[1].empty()) {
    return Fail(out, kVTAnswerNoPayload, kNoPayloadText + JsonValueToString(root));
  }
  // Puts back the padding Base64 expects: 10 characters gain "==", 11 gain "=", 12 gain none.
  std::string encoded = parts[1];
  while (encoded.size() % 4 != 0) encoded += "=";
  Json::Value payload;
  if (!rtc::Base64::Decode(encoded, &out->payload) || !ParseJson(out->payload, &payload)) {
    return Fail(out, kVTAnswerBadPayload, kBadPayloadText + JsonValueToString(root));
  }

  // Set only now, so a non-empty `ut` means the payload parsed. It is the text as received,
  // without the padding.
  r.ut = ut.asString();
  ReadInt32(payload, "m", &r.m);
  Json::Value canary;
  if (GetValueFromJsonObject(payload, "canary", &canary)) r.canary = CanaryText(canary);
  ReadReport(data, &r);
  ReadSettings(data, &r);
}

bool ParseClientIpAnswer(const std::string& answer, std::string* ip, bool* not_json) {
  Json::Value root, data;
  *not_json = !ParseJson(answer, &root);
  // `ip` is written only on success, so an address the caller already holds survives a failed
  // lookup.
  if (*not_json || !GetValueFromJsonObject(root, "data", &data)) return false;
  std::string found;
  ReadText(data, "ip", &found);
  if (found.empty()) return false;
  *ip = found;
  return true;
}

}  // namespace zelk
