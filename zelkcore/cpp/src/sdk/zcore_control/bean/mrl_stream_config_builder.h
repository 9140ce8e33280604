#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_CONFIG_BUILDER_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_CONFIG_BUILDER_H_

#include <map>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "sdk/zcore_control/bean/mrl_stream_config.h"

namespace zelk {

// Collects a stream's settings and turns them into a configuration.
class MrlStreamConfigBuilder {
 public:
  MrlStreamConfigBuilder() = default;

  void SetSourceHasVideo(bool v) { source_has_video_ = v; }
  void SetSourceHasAudio(bool v) { source_has_audio_ = v; }
  void SetSourceAudioEnable(bool v) { source_audio_enable_ = v; }
  void SetSourceVideoEnable(bool v) { source_video_enable_ = v; }
  void SetHasVideo(bool v) { has_video_ = v; }
  void SetHasAudio(bool v) { has_audio_ = v; }
  void SetAudioEnable(bool v) { audio_enable_ = v; }
  void SetVideoEnable(bool v) { video_enable_ = v; }
  void SetIsLocal(bool v) { is_local_ = v; }
  void SetAudioProcessing(bool v) { audio_processing_ = v; }
  void SetEnableDtlsSrtp(bool v) { enable_dtls_srtp_ = v; }
  void SetAudioNack(bool v) { audio_nack_ = v; }
  void SetMaintainResolution(bool v) { maintain_resolution_ = v; }
  void SetFps(int v) { fps_ = v; }
  void SetAudioQuality(int v) { audio_quality_ = v; }
  void SetVideoBitrate(int v) { video_bitrate_ = v; }
  void SetSimulcastCount(int v) { simulcast_count_ = v; }
  void SetStreamType(int v) { stream_type_ = v; }
  void SetStreamRole(int v) { stream_role_ = v; }
  void SetVideoProfile(int v) { video_profile_ = v; }
  void SetNetworkQos(int v) { network_qos_ = v; }
  void SetUserVideoSvc(int v) { user_video_svc_ = v; }
  void SetOrientationMode(int v) { orientation_mode_ = v; }

  MrlStreamConfigBuilder& SetAudioCodec(const std::string& v) {
    audio_codec_ = v;
    return *this;
  }
  MrlStreamConfigBuilder& SetVideoCodec(const std::string& v) {
    video_codec_ = v;
    return *this;
  }
  MrlStreamConfigBuilder& SetStreamId(const std::string& v) {
    stream_id_ = v;
    return *this;
  }
  MrlStreamConfigBuilder& SetSimulcastLayers(const std::vector<MrlVideoInfo>& v) {
    layers_ = v;
    return *this;
  }
  MrlStreamConfigBuilder& SetAudioOptions(const std::map<std::string, std::string>& v) {
    audio_options_ = v;
    return *this;
  }

  static rtc::scoped_refptr<MrlStreamConfig> CreateConfig(const MrlStreamConfigBuilder& builder);

 private:
  bool source_has_video_ = false;
  bool source_has_audio_ = false;
  bool source_audio_enable_ = false;
  bool source_video_enable_ = false;
  bool has_video_ = true;
  bool has_audio_ = true;
  bool audio_enable_ = false;
  bool video_enable_ = false;
  bool is_local_ = false;
  bool audio_processing_ = false;
  bool enable_dtls_srtp_ = true;
  bool audio_nack_ = false;
  bool maintain_resolution_ = false;
  std::string audio_codec_;
  std::string video_codec_;
  std::string stream_id_;
  int fps_ = 0;
  int audio_quality_ = 2;
  int video_bitrate_ = 0;
  std::vector<MrlVideoInfo> layers_;
  int simulcast_count_ = 1;  // callers set it for remote streams
  int stream_type_ = 0;
  int stream_role_ = 0;
  int video_profile_ = 1;
  std::map<std::string, std::string> audio_options_;
  int network_qos_ = 0;
  int user_video_svc_ = -1;
  int orientation_mode_ = 0;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_CONFIG_BUILDER_H_
