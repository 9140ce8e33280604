#ifndef SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_STREAM_OPTIONS_H_
#define SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_STREAM_OPTIONS_H_

#include <string>

#include "sdk/zcore_control/signal_body/mrl_json_bean.h"

namespace zelk {

// The "options" of "publishStream" and "subscribeStream".
class MrlStreamOptions : public MrlJsonBean {
 public:
  void FromJson(const Json::Value& value) override;
  void ToJson(Json::Value* value) const override;

  std::string sdp_offer;
  bool do_loopback = false;
  bool audio = false;
  bool video = false;
  std::string mixer_url;  // written only when set
  int width = 0;
  int height = 0;
  bool audio_enable = false;
  bool video_enable = false;
  // "attribute"
  int video_fps = 0;
  int video_bitrate = 0;
  std::string video_codec;
  int audio_bitrate = 0;
  std::string audio_codec;
  int simulcast = 1;  // written only above 1
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_STREAM_OPTIONS_H_
