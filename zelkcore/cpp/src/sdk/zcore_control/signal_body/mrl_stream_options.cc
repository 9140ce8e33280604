#include "sdk/zcore_control/signal_body/mrl_stream_options.h"

#include "base/json_helpers.h"
#include "sdk/zcore_control/signal_body/mrl_json_read.h"

namespace zelk {

void MrlStreamOptions::FromJson(const Json::Value& value) {
  ReadMember(value, "sdpOffer", &sdp_offer);
  ReadMember(value, "doLoopback", &do_loopback);
  ReadMember(value, "audio", &audio);
  ReadMember(value, "video", &video);
  ReadMember(value, "mixerUrl", &mixer_url);
  ReadMember(value, "width", &width);
  ReadMember(value, "height", &height);
  ReadMember(value, "audio_enable", &audio_enable);
  ReadMember(value, "video_enable", &video_enable);
  Json::Value attribute;
  if (GetValueFromJsonObject(value, "attribute", &attribute)) {
    Json::Value v;
    if (GetValueFromJsonObject(attribute, "video", &v)) {
      // "w" and "h" repeat the width and height.
      ReadMember(v, "fps", &video_fps);
      ReadMember(v, "bitrate", &video_bitrate);
      ReadMember(v, "codec", &video_codec);
    }
    Json::Value a;
    if (GetValueFromJsonObject(attribute, "audio", &a)) {
      ReadMember(a, "bitrate", &audio_bitrate);
      ReadMember(a, "codec", &audio_codec);
    }
  }
  ReadMember(value, "simulcast", &simulcast);
}

void MrlStreamOptions::ToJson(Json::Value* value) const {
  Json::Value& v = *value;
  v["sdpOffer"] = sdp_offer;
  v["doLoopback"] = do_loopback;
  v["audio"] = audio;
  v["video"] = video;
  if (!mixer_url.empty()) v["mixerUrl"] = mixer_url;
  v["width"] = width;
  v["height"] = height;
  v["audio_enable"] = audio_enable;
  v["video_enable"] = video_enable;
  Json::Value video_attr(Json::objectValue);
  video_attr["w"] = width;
  video_attr["h"] = height;
  video_attr["fps"] = video_fps;
  video_attr["bitrate"] = video_bitrate;
  video_attr["codec"] = video_codec;
  Json::Value audio_attr(Json::objectValue);
  audio_attr["bitrate"] = audio_bitrate;
  audio_attr["codec"] = audio_codec;
  v["attribute"]["video"] = video_attr;
  v["attribute"]["audio"] = audio_attr;
  if (simulcast > 1) v["simulcast"] = simulcast;
}

}  // namespace zelk
