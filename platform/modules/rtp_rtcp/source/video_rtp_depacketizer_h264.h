#ifndef MODULES_RTP_RTCP_SOURCE_VIDEO_RTP_DEPACKETIZER_H264_H_
#define MODULES_RTP_RTCP_SOURCE_VIDEO_RTP_DEPACKETIZER_H264_H_

#include "modules/rtp_rtcp/source/video_rtp_depacketizer.h"

namespace webrtc {

// RFC 6184 payloads: single NAL unit, STAP-A and FU-A. Other types (STAP-B,
// MTAP, FU-B) and anything truncated are dropped.
class VideoRtpDepacketizerH264 : public VideoRtpDepacketizer {
 public:
  std::optional<ParsedRtpPayload> Parse(const uint8_t* payload, size_t size) override;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_VIDEO_RTP_DEPACKETIZER_H264_H_
