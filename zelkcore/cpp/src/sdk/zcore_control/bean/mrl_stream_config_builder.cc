#include "sdk/zcore_control/bean/mrl_stream_config_builder.h"

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"

namespace zelk {

rtc::scoped_refptr<MrlStreamConfig> MrlStreamConfigBuilder::CreateConfig(
    const MrlStreamConfigBuilder& b) {
  rtc::scoped_refptr<MrlStreamConfig> config = MrlStreamConfig::Create();
  MrlMediaConfig& media = *config->media_config;
  config->is_local = b.is_local_;
  if (b.is_local_) {
    media.source_has_video = b.has_video_;
    media.source_has_audio = b.has_audio_;
    media.source_video_enable = b.video_enable_;
    media.source_audio_enable = b.audio_enable_;
  } else {
    media.source_has_video = b.source_has_video_;
    media.source_has_audio = b.source_has_audio_;
    media.source_video_enable = b.source_video_enable_;
    media.source_audio_enable = b.source_audio_enable_;
  }
  config->has_video = b.has_video_;
  config->has_audio = b.has_audio_;
  config->audio_enable = b.audio_enable_;
  config->video_enable = b.video_enable_;
  config->stream_id = b.stream_id_;

  media.fps = ClampFps(b.fps_);
  media.audio_codec = b.audio_codec_;
  media.video_codec = b.video_codec_;
  config->ApplyAudioQuality(b.audio_quality_);

  media.video_bps = b.video_bitrate_;
  media.audio_processing = b.audio_processing_;
  media.enable_dtls_srtp = b.enable_dtls_srtp_;
  media.audio_nack = b.audio_nack_;
  media.maintain_resolution = b.maintain_resolution_;
  media.network_qos = b.network_qos_;
  media.user_video_svc = b.user_video_svc_;

  if (b.is_local_) {
    // Only the layer fields are taken over here; the out flags are unused.
    bool unused_a = false, unused_b = false, unused_c = false;
    config->UpdateVideoInfos(b.layers_, media.fps, &unused_a, &unused_b, &unused_c);
  } else {
    media.simulcast = b.simulcast_count_;
  }

  media.audio_options = b.audio_options_;
  media.orientation_mode = API::ToOrientationMode(b.orientation_mode_);
  config->video_profile = b.video_profile_;
  config->stream_type = b.stream_type_;
  config->stream_role = b.stream_role_;
  ZLOG(LS_INFO) << config->ToString();
  return config;
}

}  // namespace zelk
