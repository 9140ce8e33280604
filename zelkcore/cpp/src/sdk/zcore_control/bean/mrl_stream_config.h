#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_CONFIG_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_CONFIG_H_

#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "rtc_base/ref_count.h"
#include "sdk/zcore_webrtc/bean/mrl_media_config.h"

namespace zelk {

// What one stream has and enables, with its media configuration.
class MrlStreamConfig : public rtc::RefCountInterface {
 public:
  static rtc::scoped_refptr<MrlStreamConfig> Create();

  bool is_local = false;
  // For a remote stream: what the subscriber side has and enables.
  bool has_video = false;
  bool has_audio = false;
  bool audio_enable = false;
  bool video_enable = false;
  bool data_channel = true;  // open the media-server data channel
  std::string stream_id;
  int video_profile = 1;
  int stream_type = 0;  // 0 camera, 1 screen, 2 file
  int stream_role = 0;  // 0 camera, 1 screen
  int audio_quality = 2;
  rtc::scoped_refptr<MrlMediaConfig> media_config;

  // Applies a new layer list and frame rate. Sets the out flags (never
  // clears them): any layer differs, the top layer differs, the count
  // differs. Layers are compared after their bitrates are settled and the
  // frame rate after clamping, so repeating the same request reports nothing.
  void UpdateVideoInfos(std::vector<MrlVideoInfo> layers, int fps, bool* encodings_changed,
                        bool* top_layer_changed, bool* count_changed);
  // Sets bitrate, stereo and sample rate from the quality (1 low, 2 normal,
  // 3 music); other qualities leave them.
  void ApplyAudioQuality(int quality);

  std::string ToString() const;

 protected:
  MrlStreamConfig();
  ~MrlStreamConfig() override = default;
};

// Frame rates a stream may ask for.
int ClampFps(int fps);

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_CONFIG_H_
