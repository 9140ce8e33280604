#ifndef MODULES_RTP_RTCP_SOURCE_VIDEO_CONTENT_TYPE_EXTENSION_H_
#define MODULES_RTP_RTCP_SOURCE_VIDEO_CONTENT_TYPE_EXTENSION_H_

#include <cstddef>
#include <cstdint>

#include "api/video/video_content_type.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/include/rtp_rtcp_defines.h"

namespace webrtc {

// Whether a video stream is camera or screen content.
//    0 1 2 3 4 5 6 7
//   +-+-+-+-+-+-+-+-+
//   |  content type |
//   +-+-+-+-+-+-+-+-+
class VideoContentTypeExtension {
 public:
  using value_type = VideoContentType;
  static constexpr RTPExtensionType kId = kRtpExtensionVideoContentType;
  static constexpr size_t kValueSizeBytes = 1;
  static constexpr const char* Uri() { return kUriVideoContentType; }

  // Values other than the two known types do not parse.
  static bool Parse(const uint8_t* data, size_t size, VideoContentType* content_type);
  static size_t ValueSize(VideoContentType) { return kValueSizeBytes; }
  static bool Write(uint8_t* data, size_t size, VideoContentType content_type);
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_VIDEO_CONTENT_TYPE_EXTENSION_H_
