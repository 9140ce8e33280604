#ifndef MODULES_RTP_RTCP_SOURCE_VIDEO_ORIENTATION_H_
#define MODULES_RTP_RTCP_SOURCE_VIDEO_ORIENTATION_H_

#include <cstddef>
#include <cstdint>

#include "api/video/video_rotation.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/include/rtp_rtcp_defines.h"

namespace webrtc {

// Coordination of video orientation (3GPP TS 26.114, 7.4.5). We write and
// read the rotation only; camera and flip bits are written 0.
//    0 1 2 3 4 5 6 7
//   +-+-+-+-+-+-+-+-+
//   |0 0 0 0 C F R R|
//   +-+-+-+-+-+-+-+-+
class VideoOrientation {
 public:
  using value_type = VideoRotation;
  static constexpr RTPExtensionType kId = kRtpExtensionVideoRotation;
  static constexpr size_t kValueSizeBytes = 1;
  static constexpr const char* Uri() { return kUriVideoOrientation; }

  static bool Parse(const uint8_t* data, size_t size, VideoRotation* rotation);
  static size_t ValueSize(VideoRotation) { return kValueSizeBytes; }
  // Refuses a value that is not one of the four rotations.
  static bool Write(uint8_t* data, size_t size, VideoRotation rotation);
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_VIDEO_ORIENTATION_H_
