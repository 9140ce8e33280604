#ifndef MODULES_VIDEO_CODING_CODECS_H264_INCLUDE_H264_H_
#define MODULES_VIDEO_CODING_CODECS_H264_INCLUDE_H264_H_

#include <memory>
#include <string>
#include <vector>

#include "api/video_codecs/h264_profile_level_id.h"
#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_decoder.h"
#include "api/video_codecs/video_encoder.h"

namespace webrtc {

// The "H264" format with profile-level-id, level-asymmetry-allowed and
// packetization-mode; with SVC enabled also the scalability mode of the
// "Zelk-VideoSVCMode" trial (L1T4 when that one is not supported).
SdpVideoFormat CreateH264Format(H264Profile profile, H264Level level,
                                const std::string& packetization_mode);

// The H.264 formats offered, in order of preference.
std::vector<SdpVideoFormat> SupportedH264Codecs();

// "L1T1" to "L1T4".
std::vector<std::string> GetH264ScalabilityModes();
bool IsSupportedH264ScalabilityMode(const std::string& mode);

class H264Encoder : public VideoEncoder {
 public:
  // The encoder the "Zelk-X264" trial selects: x264 when it is enabled,
  // OpenH264 otherwise.
  static std::unique_ptr<H264Encoder> Create(const SdpVideoFormat& format);
  static bool IsSupported();
  ~H264Encoder() override = default;
};

class H264Decoder : public VideoDecoder {
 public:
  static std::unique_ptr<H264Decoder> Create();
  static bool IsSupported();
  ~H264Decoder() override = default;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_H264_INCLUDE_H264_H_
