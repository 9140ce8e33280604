#include "sdk/zcore_control/signal_body/mrl_notice_body.h"

#include "base/json_helpers.h"
#include "sdk/zcore_control/signal_body/mrl_json_read.h"

namespace zelk {
namespace {

void ReadOptionalBool(const Json::Value& value, const char* key, std::optional<bool>* out) {
  bool v = false;
  if (GetBoolFromJsonObject(value, key, &v)) *out = v;
}

}  // namespace

void MrlPublishNotice::FromJson(const Json::Value& value) {
  ReadMember(value, "info", &info);
  ReadMember(value, "userId", &user_id);
  ReadMember(value, "roomId", &room_id);
  ReadMember(value, "streamId", &stream_id);
  Json::Value p;
  if (GetValueFromJsonObject(value, "params", &p) && p.isObject()) {
    params_json = p;
    params.FromJson(p);
  }
}

void MrlPublishNotice::ToJson(Json::Value* value) const {
  (*value)["info"] = info;
  (*value)["userId"] = user_id;
  (*value)["roomId"] = room_id;
  (*value)["streamId"] = stream_id;
  Json::Value p(Json::objectValue);
  params.ToJson(&p);
  (*value)["params"] = p;
}

void MrlUnpublishNotice::FromJson(const Json::Value& value) {
  ReadMember(value, "roomId", &room_id);
  ReadMember(value, "userId", &user_id);
  Json::Value ids;
  if (GetValueFromJsonObject(value, "streams", &ids)) JsonArrayToStringVector(ids, &streams);
}

void MrlUnpublishNotice::ToJson(Json::Value* value) const {
  (*value)["roomId"] = room_id;
  (*value)["userId"] = user_id;
  (*value)["streams"] = StringVectorToJsonArray(streams);
}

void MrlMessageNotice::FromJson(const Json::Value& value) {
  ReadMember(value, "roomId", &room_id);
  ReadMember(value, "userId", &user_id);
  ReadMember(value, "msg", &msg);
  ReadMember(value, "to", &to);
  ReadMember(value, "seq", &seq);
  ReadMember(value, "cmdid", &cmdid);
}

void MrlMessageNotice::ToJson(Json::Value* value) const {
  (*value)["roomId"] = room_id;
  (*value)["userId"] = user_id;
  (*value)["msg"] = msg;
  (*value)["to"] = to;
  (*value)["seq"] = seq;
  (*value)["cmdid"] = cmdid;
}

void MrlStreamUpdateNotice::FromJson(const Json::Value& value) {
  ReadMember(value, "roomId", &room_id);
  ReadMember(value, "userId", &user_id);
  ReadMember(value, "streamId", &stream_id);
  Json::Value p;
  if (!GetValueFromJsonObject(value, "params", &p) || !p.isObject()) return;
  Json::Value ext_value;
  if (GetValueFromJsonObject(p, "ext", &ext_value)) ext = JsonValueToString(ext_value);
  ReadOptionalBool(p, "audio", &audio);
  ReadOptionalBool(p, "video", &video);
  ReadOptionalBool(p, "audio_enable", &audio_enable);
  ReadOptionalBool(p, "video_enable", &video_enable);
}

void MrlStreamUpdateNotice::ToJson(Json::Value* value) const {
  (*value)["roomId"] = room_id;
  (*value)["userId"] = user_id;
  (*value)["streamId"] = stream_id;
  Json::Value p(Json::objectValue);
  if (audio) p["audio"] = *audio;
  if (video) p["video"] = *video;
  if (audio_enable) p["audio_enable"] = *audio_enable;
  if (video_enable) p["video_enable"] = *video_enable;
  (*value)["params"] = p;
}

void MrlUserRejoinNotice::FromJson(const Json::Value& value) {
  ReadMember(value, "userId", &user_id);
  Json::Value info_value;
  if (GetValueFromJsonObject(value, "info", &info_value)) info = JsonValueToString(info_value);
}

void MrlUserRejoinNotice::ToJson(Json::Value* value) const {
  (*value)["userId"] = user_id;
  (*value)["info"] = info;
}

void MrlChangeNodeNotice::FromJson(const Json::Value& value) {
  ReadMember(value, "roomId", &room_id);
  ReadMember(value, "userId", &user_id);
  Json::Value list;
  if (GetValueFromJsonObject(value, "nodes", &list)) nodes = ReadSignalNodes(list);
}

void MrlChangeNodeNotice::ToJson(Json::Value* value) const {
  (*value)["roomId"] = room_id;
  (*value)["userId"] = user_id;
  (*value)["nodes"] = WriteSignalNodes(nodes);
}

void MrlRebuildRelationNotice::FromJson(const Json::Value& value) {
  ReadMember(value, "roomId", &room_id);
  ReadMember(value, "userId", &user_id);
  Json::Value peers;
  Json::Value client_ip;
  if (GetValueFromJsonObject(value, "peers", &peers) &&
      GetValueFromJsonObject(peers, "clientIP", &client_ip)) {
    ReadMember(client_ip, "addr", &addr);
    ReadMember(client_ip, "location", &location);
  }
}

void MrlRebuildRelationNotice::ToJson(Json::Value* value) const {
  (*value)["roomId"] = room_id;
  (*value)["userId"] = user_id;
  (*value)["peers"]["clientIP"]["addr"] = addr;
  (*value)["peers"]["clientIP"]["location"] = location;
}

}  // namespace zelk
