#ifndef MODULES_RTP_RTCP_SOURCE_RTP_EXTENSION_SUPPORT_H_
#define MODULES_RTP_RTCP_SOURCE_RTP_EXTENSION_SUPPORT_H_

#include <string>

namespace webrtc {

// Which header extension URIs an audio or a video stream may negotiate:
// the sets offers are built from and answers are checked against.
bool IsRtpExtensionSupportedForAudio(const std::string& uri);
bool IsRtpExtensionSupportedForVideo(const std::string& uri);

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_RTP_EXTENSION_SUPPORT_H_
