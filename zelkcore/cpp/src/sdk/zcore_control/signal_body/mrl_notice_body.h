#ifndef SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_NOTICE_BODY_H_
#define SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_NOTICE_BODY_H_

#include <optional>
#include <string>
#include <vector>

#include "sdk/zcore_control/signal_body/mrl_json_bean.h"
#include "sdk/zcore_control/signal_body/mrl_signal_node.h"
#include "sdk/zcore_control/signal_body/mrl_stream_params.h"

namespace zelk {

// "publishStream" notification.
class MrlPublishNotice : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string info;
  std::string user_id;
  std::string room_id;
  std::string stream_id;
  MrlStreamParams params;
  Json::Value params_json;  // "params" as received
};

// "unpublishStream" notification.
class MrlUnpublishNotice : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string room_id;
  std::string user_id;
  std::vector<std::string> streams;
};

// "sendMessage" and "customMessage" notifications.
class MrlMessageNotice : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string room_id;
  std::string user_id;
  std::string msg;
  std::string to;
  int seq = 0;
  int cmdid = 0;
};

// "streamUpdate": an absent flag stays unset, which is not the same as false.
class MrlStreamUpdateNotice : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string room_id;
  std::string user_id;
  std::string stream_id;
  std::string ext;  // "params"."ext" as compact text
  std::optional<bool> audio;
  std::optional<bool> video;
  std::optional<bool> audio_enable;
  std::optional<bool> video_enable;
};

// "userRejoined".
class MrlUserRejoinNotice : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string user_id;
  std::string info;  // any JSON, as compact text
};

// "changeSignalNode".
class MrlChangeNodeNotice : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string room_id;
  std::string user_id;
  std::vector<MrlSignalNode> nodes;
};

// "rebuildMediaRelation".
class MrlRebuildRelationNotice : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string room_id;
  std::string user_id;
  std::string addr;      // "peers"."clientIP"."addr"
  std::string location;  // "peers"."clientIP"."location"
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_NOTICE_BODY_H_
