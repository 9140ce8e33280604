#ifndef ZELKCORE_VIDEO_PARAMS_H_
#define ZELKCORE_VIDEO_PARAMS_H_

#include <optional>

#include "sdk/zcore_control/bean/video_enc_param.h"
#include "zelkcore_defines.h"

namespace zelk {

// The local render's key while no room gives the local user's id.
constexpr char kPreviewRenderKey[] = "camera-preview";

// The application's encoder record as room control takes it.
inline std::optional<VideoEncParam> ToVideoEncParam(const std::optional<ZELKCoreVideoEncParam>& p) {
  if (!p) return std::nullopt;
  VideoEncParam out;
  out.codec_type = p->codecType;
  out.bitrate_kbps = p->videoBitrate;
  out.width = p->videoWidth;
  out.height = p->videoHeight;
  out.fps = p->videoFps;
  out.orientation_mode = p->orientationMode;
  return out;
}

}  // namespace zelk

#endif  // ZELKCORE_VIDEO_PARAMS_H_
