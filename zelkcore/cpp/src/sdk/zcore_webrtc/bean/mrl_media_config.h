#ifndef SDK_ZCORE_WEBRTC_BEAN_MRL_MEDIA_CONFIG_H_
#define SDK_ZCORE_WEBRTC_BEAN_MRL_MEDIA_CONFIG_H_

#include <map>
#include <string>
#include <vector>

#include "rtc_base/ref_count.h"

namespace zelk {

// One simulcast layer: size and bitrate in kbit/s.
struct MrlVideoInfo {
  int width = 0;
  int height = 0;
  int bitrate = 0;

  int Pixels() const { return width * height; }
  bool operator==(const MrlVideoInfo& o) const {
    return width == o.width && height == o.height && bitrate == o.bitrate;
  }
  bool operator!=(const MrlVideoInfo& o) const { return !(*this == o); }
};

// The media side of one stream's configuration: what the peer connection
// and the SDP writer read. Plain data, used on the owning stream's thread.
class MrlMediaConfig : public rtc::RefCountInterface {
 public:
  // For a remote stream what its publisher announced; for a local one the
  // stream's own values.
  bool source_has_video = false;
  bool source_has_audio = false;
  bool source_video_enable = false;
  bool source_audio_enable = false;

  std::string audio_codec;
  std::string video_codec;
  int audio_bps = 50;         // kbit/s
  int stereo = 0;
  int audio_sample_rate = 48; // kHz
  int video_bps = 0;          // kbit/s
  int fps = 15;

  bool audio_processing = true;
  bool enable_dtls_srtp = true;
  bool audio_nack = false;
  // Carried from the stream's settings; nothing reads it (the degradation
  // preference comes from network_qos).
  bool maintain_resolution = false;

  int simulcast = 1;               // number of layers
  std::vector<MrlVideoInfo> layers; // smallest first
  int width = 0;                   // of the last applied layer
  int height = 0;

  std::map<std::string, std::string> audio_options;
  // What the video sender gives up under pressure: 1 keeps the resolution
  // (the frame rate drops), anything else keeps the frame rate.
  int network_qos = 0;
  int orientation_mode = 2;
  int user_video_svc = -1;  // -1 not set, 0 off, 1 on

  // Settles one layer's bitrate: a default for its size when unset, else
  // clamped to the range its pixel count allows.
  static void CheckVideoInfoBitrate(MrlVideoInfo* layer);
  // The bitrate (kbit/s) a layer of this size gets when none is given.
  static int DefaultVideoBitrate(int width, int height);

 protected:
  ~MrlMediaConfig() override = default;
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_BEAN_MRL_MEDIA_CONFIG_H_
