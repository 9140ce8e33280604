#include "sdk/zcore_control/signal_body/mrl_request_body.h"

#include "base/json_helpers.h"
#include "sdk/zcore_control/signal_body/mrl_json_read.h"

namespace zelk {
namespace {

template <typename T>
void ReadOptional(const Json::Value& value, const char* key,
                  bool (*reader)(const Json::Value&, const std::string&, T*),
                  std::optional<T>* out) {
  T v{};
  if (reader(value, key, &v)) *out = v;
}

}  // namespace

void MrlRequestBody::FromJson(const Json::Value& value) {
  ReadMember(value, "sessionId", &session_id);
}

void MrlRequestBody::ToJson(Json::Value* value) const { (*value)["sessionId"] = session_id; }

void MrlRoomRequest::FromJson(const Json::Value& value) {
  MrlRequestBody::FromJson(value);
  ReadMember(value, "userId", &user_id);
  ReadMember(value, "roomId", &room_id);
}

void MrlRoomRequest::ToJson(Json::Value* value) const {
  MrlRequestBody::ToJson(value);
  (*value)["userId"] = user_id;
  (*value)["roomId"] = room_id;
}

void MrlJoinInfo::FromJson(const Json::Value& value) {
  if (value.isObject()) extra_info = JsonValueToString(value);
  ReadOptional<bool>(value, "create", &GetBoolFromJsonObject, &create);
  ReadOptional<bool>(value, "sync", &GetBoolFromJsonObject, &sync);
  ReadOptional<std::string>(value, "nickname", &GetStringFromJsonObject, &nickname);
  ReadOptional<std::string>(value, "device", &GetStringFromJsonObject, &device);
  ReadOptional<std::string>(value, "version", &GetStringFromJsonObject, &version);
  ReadOptional<std::string>(value, "custom_token", &GetStringFromJsonObject, &custom_token);
}

void MrlJoinInfo::ToJson(Json::Value* value) const {
  Json::Value& v = *value;
  if (extra_info) {
    Json::Value extra;
    if (ParseJson(*extra_info, &extra) && extra.isObject()) {
      for (const std::string& name : extra.getMemberNames()) v[name] = extra[name];
    }
  }
  if (create) v["create"] = *create;
  if (sync) v["sync"] = *sync;
  if (nickname) v["nickname"] = *nickname;
  if (device) v["device"] = *device;
  if (version) v["version"] = *version;
  if (custom_token) v["custom_token"] = *custom_token;
}

void MrlJoinRequest::FromJson(const Json::Value& value) {
  MrlRoomRequest::FromJson(value);
  ReadMember(value, "isBig", &is_big);
  ReadMember(value, "silence", &silence);
  Json::Value info_value;
  if (GetValueFromJsonObject(value, "info", &info_value)) info.FromJson(info_value);
}

void MrlJoinRequest::ToJson(Json::Value* value) const {
  MrlRoomRequest::ToJson(value);
  (*value)["isBig"] = is_big;
  (*value)["silence"] = silence;
  Json::Value info_value(Json::objectValue);
  info.ToJson(&info_value);
  (*value)["info"] = info_value;
}

void MrlQueryUserRequest::FromJson(const Json::Value& value) {
  MrlRoomRequest::FromJson(value);
  Json::Value ids;
  if (GetValueFromJsonObject(value, "queryId", &ids)) JsonArrayToStringVector(ids, &query_ids);
}

void MrlQueryUserRequest::ToJson(Json::Value* value) const {
  MrlRoomRequest::ToJson(value);
  (*value)["queryId"] = StringVectorToJsonArray(query_ids);
}

void MrlStreamRequest::FromJson(const Json::Value& value) {
  MrlRoomRequest::FromJson(value);
  ReadMember(value, "streamId", &stream_id);
  GetValueFromJsonObject(value, "options", &options);
}

void MrlStreamRequest::ToJson(Json::Value* value) const {
  MrlRoomRequest::ToJson(value);
  (*value)["streamId"] = stream_id;
  (*value)["options"] = options;
}

void MrlControlStreamRequest::FromJson(const Json::Value& value) {
  MrlStreamRequest::FromJson(value);
  ReadOptional<bool>(options, "audio_enable", &GetBoolFromJsonObject, &audio_enable);
  ReadOptional<bool>(options, "video_enable", &GetBoolFromJsonObject, &video_enable);
  ReadOptional<int>(options, "profile", &GetIntFromJsonObject, &profile);
}

void MrlControlStreamRequest::ToJson(Json::Value* value) const {
  MrlRoomRequest::ToJson(value);
  (*value)["streamId"] = stream_id;
  Json::Value control(Json::objectValue);
  if (audio_enable) control["audio_enable"] = *audio_enable;
  if (video_enable) control["video_enable"] = *video_enable;
  if (profile) control["profile"] = *profile;
  (*value)["options"] = control;
}

void MrlSendMessageRequest::FromJson(const Json::Value& value) {
  MrlRoomRequest::FromJson(value);
  ReadMember(value, "msg", &msg);
  ReadMember(value, "to", &to);
}

void MrlSendMessageRequest::ToJson(Json::Value* value) const {
  MrlRoomRequest::ToJson(value);
  (*value)["msg"] = msg;
  if (!to.empty()) (*value)["to"] = to;
}

}  // namespace zelk
