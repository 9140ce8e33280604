#ifndef API_VIDEO_CODECS_VIDEO_ENCODER_FACTORY_H_
#define API_VIDEO_CODECS_VIDEO_ENCODER_FACTORY_H_

#include <memory>
#include <vector>

#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_encoder.h"

namespace webrtc {

class VideoEncoderFactory {
 public:
  struct CodecInfo {
    bool has_internal_source = false;
  };

  virtual ~VideoEncoderFactory() = default;

  // In order of preference.
  virtual std::vector<SdpVideoFormat> GetSupportedFormats() const = 0;
  virtual CodecInfo QueryVideoEncoder(const SdpVideoFormat&) const { return CodecInfo(); }
  // Null for a format this factory does not make.
  virtual std::unique_ptr<VideoEncoder> CreateVideoEncoder(const SdpVideoFormat& format) = 0;
};

}  // namespace webrtc

#endif  // API_VIDEO_CODECS_VIDEO_ENCODER_FACTORY_H_
