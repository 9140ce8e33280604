#ifndef SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_RESULT_BODY_H_
#define SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_RESULT_BODY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/zcore_control/signal_body/mrl_json_bean.h"
#include "sdk/zcore_control/signal_body/mrl_stream_params.h"

namespace zelk {

// Base of the "result" objects.
class MrlResultBody : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string session_id;
};

// Answer of "joinRoom" and "syncRoom".
class MrlJoinResult : public MrlResultBody {
 public:
  void FromJson(const Json::Value& value) override;
  // For logs: the room numbers and the users, without the session id.
  void ToJson(Json::Value* value) const override;

  std::vector<MrlUserBody> users;  // "value"
  std::string call_id;             // "raw"."callId"
  std::vector<std::string> streams;  // "raw"."streams"
  bool rejoin = false;
  bool silence = false;
  int total = 0;
  int pagesize = 0;
  int index = 0;
  int is_big = 0;
  int64_t startup = 0;
  int64_t duration = 0;
  int64_t lasttime = 0;
  std::string creator;
};

// Answer of "queryUser".
class MrlQueryUserResult : public MrlResultBody {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::vector<std::string> query_ids;
  std::vector<MrlUserBody> users;  // "values"
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_RESULT_BODY_H_
