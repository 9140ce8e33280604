#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_INFO_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_INFO_H_

#include <cstdint>
#include <string>

namespace zelk {

// What a stream tells its server on connect and the statistics report with
// every snapshot. The values are those of a stream not yet filled from its
// configuration.
struct MrlStreamInfo {
  bool is_local = true;
  std::string user_id;
  std::string stream_id;
  bool has_audio = true;
  bool has_video = true;
  bool audio_enable = false;
  bool video_enable = false;
  bool source_audio_enable = false;
  bool source_video_enable = false;
  int32_t audio_quality = 2;
  // As the media configuration stores it: kHz, though a stream not filled
  // yet holds 48000 (Hz).
  int32_t audio_sample_rate = 48000;
  int32_t stereo = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 15;
  int32_t video_bps = 400;
  int32_t audio_bps = 50;
  std::string video_codec;
  std::string audio_codec;
  int32_t simulcast = 1;
  int32_t stream_type = 0;  // 1: screen
  int32_t stream_role = 0;
  int32_t video_profile = 1;

  // The sample rate in kHz whichever unit it holds: above 1000 it is Hz.
  // 0 or less stays as it is (unknown).
  int32_t SampleRateKhz() const {
    return audio_sample_rate > 1000 ? audio_sample_rate / 1000 : audio_sample_rate;
  }
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_STREAM_INFO_H_
