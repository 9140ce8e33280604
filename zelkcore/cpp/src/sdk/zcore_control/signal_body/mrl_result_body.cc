#include "sdk/zcore_control/signal_body/mrl_result_body.h"

#include "base/json_helpers.h"
#include "sdk/zcore_control/signal_body/mrl_json_read.h"

namespace zelk {

void MrlResultBody::FromJson(const Json::Value& value) {
  ReadMember(value, "sessionId", &session_id);
}

void MrlResultBody::ToJson(Json::Value* value) const { (*value)["sessionId"] = session_id; }

void MrlJoinResult::FromJson(const Json::Value& value) {
  MrlResultBody::FromJson(value);
  Json::Value list;
  if (GetValueFromJsonObject(value, "value", &list)) users = ReadUserBodies(list);
  Json::Value raw;
  if (GetValueFromJsonObject(value, "raw", &raw)) {
    ReadMember(raw, "callId", &call_id);
    Json::Value ids;
    if (GetValueFromJsonObject(raw, "streams", &ids) && ids.isArray()) {
      JsonArrayToStringVector(ids, &streams);
    }
  }
  ReadMember(value, "rejoin", &rejoin);
  ReadMember(value, "silence", &silence);
  ReadMember(value, "total", &total);
  ReadMember(value, "pagesize", &pagesize);
  ReadMember(value, "index", &index);
  ReadMember(value, "isBig", &is_big);
  ReadMember(value, "startup", &startup);
  ReadMember(value, "duration", &duration);
  ReadMember(value, "lasttime", &lasttime);
  ReadMember(value, "creator", &creator);
}

void MrlJoinResult::ToJson(Json::Value* value) const {
  Json::Value& v = *value;
  v["rejoin"] = rejoin;
  v["total"] = total;
  v["pagesize"] = pagesize;
  v["index"] = index;
  v["startup"] = static_cast<Json::Int64>(startup);
  v["duration"] = static_cast<Json::Int64>(duration);
  v["lasttime"] = static_cast<Json::Int64>(lasttime);
  v["callId"] = call_id;
  v["creator"] = creator;
  v["value"] = WriteUserBodies(users);
}

void MrlQueryUserResult::FromJson(const Json::Value& value) {
  MrlResultBody::FromJson(value);
  Json::Value ids;
  if (GetValueFromJsonObject(value, "queryId", &ids)) JsonArrayToStringVector(ids, &query_ids);
  Json::Value list;
  if (GetValueFromJsonObject(value, "values", &list)) users = ReadUserBodies(list);
}

void MrlQueryUserResult::ToJson(Json::Value* value) const {
  (*value)["sessionId"] = session_id;
  (*value)["value"] = WriteUserBodies(users);
}

}  // namespace zelk
