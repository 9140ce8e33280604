#include "sdk/zcore_control/signal_body/mrl_stream_params.h"

#include "base/json_helpers.h"
#include "sdk/zcore_control/signal_body/mrl_json_read.h"

namespace zelk {

void MrlStreamParams::FromJson(const Json::Value& value) {
  ReadMember(value, "audio", &audio);
  ReadMember(value, "doLoopback", &do_loopback);
  ReadMember(value, "video", &video);
  ReadMember(value, "audio_enable", &audio_enable);
  ReadMember(value, "video_enable", &video_enable);
  ReadMember(value, "sdpOffer", &sdp_offer);
  ReadMember(value, "acodec", &acodec);
  ReadMember(value, "vcodec", &vcodec);
  ReadMember(value, "width", &width);
  ReadMember(value, "height", &height);
  ReadMember(value, "abitrate", &abitrate);
  ReadMember(value, "vbitrate", &vbitrate);
  ReadMember(value, "simulcast", &simulcast);
  Json::Value ext;
  if (GetValueFromJsonObject(value, "ext", &ext)) {
    bool is_stereo = false;
    if (GetBoolFromJsonObject(ext, "stereo", &is_stereo)) stereo = is_stereo ? 1 : 0;
    ReadMember(ext, "streamType", &stream_type);
    ReadMember(ext, "streamRole", &stream_role);
  }
}

void MrlStreamParams::ToJson(Json::Value* value) const {
  Json::Value& v = *value;
  v["audio"] = audio;
  v["doLoopback"] = do_loopback;
  v["video"] = video;
  v["audio_enable"] = audio_enable;
  v["video_enable"] = video_enable;
  v["sdpOffer"] = sdp_offer;
  v["acodec"] = acodec;
  v["vcodec"] = vcodec;
  v["width"] = width;
  v["height"] = height;
  v["abitrate"] = abitrate;
  v["vbitrate"] = vbitrate;
  v["simulcast"] = simulcast;
  Json::Value ext(Json::objectValue);
  ext["stereo"] = stereo != 0;
  ext["streamType"] = stream_type;
  ext["streamRole"] = stream_role;
  v["ext"] = ext;
}

void MrlStreamBody::FromJson(const Json::Value& value) {
  ReadMember(value, "streamId", &stream_id);
  Json::Value params_value;
  if (GetValueFromJsonObject(value, "params", &params_value) && params_value.isObject()) {
    params_json = params_value;
    params.FromJson(params_value);
  }
}

void MrlStreamBody::ToJson(Json::Value* value) const {
  (*value)["streamId"] = stream_id;
  Json::Value p(Json::objectValue);
  params.ToJson(&p);
  (*value)["params"] = p;
}

void MrlUserBody::FromJson(const Json::Value& value) {
  ReadMember(value, "roomId", &room_id);
  ReadMember(value, "userId", &user_id);
  Json::Value streams_value;
  if (GetValueFromJsonObject(value, "streams", &streams_value) && streams_value.isArray()) {
    streams.clear();
    for (const Json::Value& item : streams_value) {
      MrlStreamBody body;
      body.FromJson(item);
      streams.push_back(std::move(body));
    }
  }
  Json::Value info_value;
  if (GetValueFromJsonObject(value, "info", &info_value)) info = JsonValueToString(info_value);
}

void MrlUserBody::ToJson(Json::Value* value) const {
  (*value)["roomId"] = room_id;
  (*value)["userId"] = user_id;
  Json::Value list(Json::arrayValue);
  for (const MrlStreamBody& s : streams) {
    Json::Value item(Json::objectValue);
    s.ToJson(&item);
    list.append(item);
  }
  (*value)["streams"] = list;
  (*value)["info"] = info;
}

std::vector<MrlUserBody> ReadUserBodies(const Json::Value& array) {
  std::vector<MrlUserBody> users;
  if (!array.isArray()) return users;
  for (const Json::Value& item : array) {
    MrlUserBody user;
    user.FromJson(item);
    users.push_back(std::move(user));
  }
  return users;
}

Json::Value WriteUserBodies(const std::vector<MrlUserBody>& users) {
  Json::Value list(Json::arrayValue);
  for (const MrlUserBody& u : users) {
    Json::Value item(Json::objectValue);
    u.ToJson(&item);
    list.append(item);
  }
  return list;
}

}  // namespace zelk
