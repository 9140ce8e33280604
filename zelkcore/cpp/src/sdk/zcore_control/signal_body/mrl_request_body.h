#ifndef SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_REQUEST_BODY_H_
#define SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_REQUEST_BODY_H_

#include <optional>
#include <string>
#include <vector>

#include "sdk/zcore_control/signal_body/mrl_json_bean.h"

namespace zelk {

// Base of every request ("params" of the JSON-RPC request). Used as is for
// the keep-alive "ping". Retries and time-out go to the signal client, not
// onto the wire.
class MrlRequestBody : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string session_id;
  int retries = 0;
  int timeout_ms = -1;  // none
};

// A request about one room and user; used as is for "leaveRoom".
class MrlRoomRequest : public MrlRequestBody {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string user_id;
  std::string room_id;
};

// The "info" object of a join: the members of an extra JSON text first,
// then the fields that were set, which win over members of the same name.
class MrlJoinInfo : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::optional<std::string> extra_info;
  std::optional<bool> create;
  std::optional<bool> sync;
  std::optional<std::string> nickname;
  std::optional<std::string> device;
  std::optional<std::string> version;
  std::optional<std::string> custom_token;
};

// "joinRoom" and "syncRoom".
class MrlJoinRequest : public MrlRoomRequest {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  int is_big = 0;
  bool silence = false;
  MrlJoinInfo info;
};

// "queryUser".
class MrlQueryUserRequest : public MrlRoomRequest {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::vector<std::string> query_ids;
};

// "publishStream", "unpublishStream", "subscribeStream", "unsubscribeStream".
// "options" stays null unless set.
class MrlStreamRequest : public MrlRoomRequest {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string stream_id;
  Json::Value options;
};

// "controlStream": the options hold only the flags that were set.
class MrlControlStreamRequest : public MrlStreamRequest {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::optional<bool> audio_enable;
  std::optional<bool> video_enable;
  std::optional<int> profile;
};

// "sendMessage"; "to" is written only when not empty.
class MrlSendMessageRequest : public MrlRoomRequest {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string msg;
  std::string to;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_REQUEST_BODY_H_
