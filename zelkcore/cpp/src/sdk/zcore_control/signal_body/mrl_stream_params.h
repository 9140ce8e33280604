#ifndef SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_STREAM_PARAMS_H_
#define SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_STREAM_PARAMS_H_

#include <string>
#include <vector>

#include "sdk/zcore_control/signal_body/mrl_json_bean.h"

namespace zelk {

// A stream's parameters as the server announces them.
class MrlStreamParams : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  bool audio = false;
  bool do_loopback = false;
  bool video = false;
  bool audio_enable = false;
  bool video_enable = false;
  std::string sdp_offer;
  std::string acodec;
  std::string vcodec;
  int width = 0;
  int height = 0;
  int abitrate = 0;
  int vbitrate = 0;
  int simulcast = 1;
  // From "ext".
  int stereo = 0;
  std::string stream_type;
  std::string stream_role;
};

// One stream of a user: its id and parameters.
class MrlStreamBody : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string stream_id;
  MrlStreamParams params;
  // The "params" object as received, for owners that keep it whole.
  Json::Value params_json;
};

// A user with its streams (query and join results, "joinUser").
class MrlUserBody : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string room_id;
  std::string user_id;
  std::vector<MrlStreamBody> streams;
  // "info" of any JSON type, kept as its compact text.
  std::string info;
};

// Reads an array of user bodies; a non-array gives an empty list.
std::vector<MrlUserBody> ReadUserBodies(const Json::Value& array);
Json::Value WriteUserBodies(const std::vector<MrlUserBody>& users);

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_STREAM_PARAMS_H_
