#ifndef API_VIDEO_CODECS_BUILTIN_VIDEO_ENCODER_FACTORY_H_
#define API_VIDEO_CODECS_BUILTIN_VIDEO_ENCODER_FACTORY_H_

#include <memory>

#include "api/video_codecs/video_encoder_factory.h"

namespace webrtc {

// VP8 (libvpx) and the H.264 formats (x264 or OpenH264 by field trial).
std::unique_ptr<VideoEncoderFactory> CreateBuiltinVideoEncoderFactory();

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_BUILTIN_VIDEO_ENCODER_FACTORY_H_
