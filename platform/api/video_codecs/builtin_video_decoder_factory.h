#ifndef API_VIDEO_CODECS_BUILTIN_VIDEO_DECODER_FACTORY_H_
#define API_VIDEO_CODECS_BUILTIN_VIDEO_DECODER_FACTORY_H_

#include <memory>

#include "api/video_codecs/video_decoder_factory.h"

namespace webrtc {

// VP8 (libvpx) and H.264 (FFmpeg).
std::unique_ptr<VideoDecoderFactory> CreateBuiltinVideoDecoderFactory();

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_BUILTIN_VIDEO_DECODER_FACTORY_H_
