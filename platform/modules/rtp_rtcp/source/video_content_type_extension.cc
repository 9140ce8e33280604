#include "modules/rtp_rtcp/source/video_content_type_extension.h"

namespace webrtc {

bool VideoContentTypeExtension::Parse(const uint8_t* data, size_t size,
                                      VideoContentType* content_type) {
  if (size != kValueSizeBytes || data[0] > static_cast<uint8_t>(VideoContentType::SCREENSHARE))
    return false;
  *content_type = static_cast<VideoContentType>(data[0]);
  return true;
}

bool VideoContentTypeExtension::Write(uint8_t* data, size_t size, VideoContentType content_type) {
  if (size != kValueSizeBytes || static_cast<uint8_t>(content_type) >
                                     static_cast<uint8_t>(VideoContentType::SCREENSHARE))
    return false;
  data[0] = static_cast<uint8_t>(content_type);
  return true;
}

}  // namespace webrtc
