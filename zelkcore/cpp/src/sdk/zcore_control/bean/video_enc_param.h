#ifndef SDK_ZCORE_CONTROL_BEAN_VIDEO_ENC_PARAM_H_
#define SDK_ZCORE_CONTROL_BEAN_VIDEO_ENC_PARAM_H_

#include <cstdint>

namespace zelk {

// Encoder parameters of one video layer as the application gives them. The
// defaults are those of a camera's big layer before the application says
// otherwise.
struct VideoEncParam {
  static constexpr int32_t kCodecH264 = 0;
  static constexpr int32_t kCodecVp8 = 1;

  int32_t codec_type = kCodecH264;
  int32_t bitrate_kbps = 400;
  int32_t width = 640;
  int32_t height = 360;
  int32_t fps = 15;
  // The engine API's value; API::ToOrientationMode maps it.
  int32_t orientation_mode = 0;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_VIDEO_ENC_PARAM_H_
