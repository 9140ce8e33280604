#ifndef API_VIDEO_CODECS_VIDEO_ENCODER_SOFTWARE_FALLBACK_WRAPPER_H_
#define API_VIDEO_CODECS_VIDEO_ENCODER_SOFTWARE_FALLBACK_WRAPPER_H_

#include <memory>

#include "api/video_codecs/video_encoder.h"

namespace webrtc {

// Runs `hw_encoder` and switches to `sw_fallback_encoder` when the hardware
// encoder fails to start or asks for software (result -13) while encoding.
// Also switches to software up front for small VP8 resolutions when the
// "WebRTC-VP8-Forced-Fallback-Encoder-v2" trial asks for it.
std::unique_ptr<VideoEncoder> CreateVideoEncoderSoftwareFallbackWrapper(
    std::unique_ptr<VideoEncoder> sw_fallback_encoder, std::unique_ptr<VideoEncoder> hw_encoder);

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_VIDEO_ENCODER_SOFTWARE_FALLBACK_WRAPPER_H_
