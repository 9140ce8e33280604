#ifndef MODULES_RTP_RTCP_SOURCE_VIDEO_RTP_DEPACKETIZER_VP8_H_
#define MODULES_RTP_RTCP_SOURCE_VIDEO_RTP_DEPACKETIZER_VP8_H_

#include "modules/rtp_rtcp/source/video_rtp_depacketizer.h"

namespace webrtc {

// RFC 7741 payloads. The first packet of a frame also gives the frame type
// and, for a key frame, its size from the VP8 frame header.
class VideoRtpDepacketizerVp8 : public VideoRtpDepacketizer {
 public:
  // Length of the descriptor at the start of `payload`, or 0 when it is
  // truncated; fills `header`.
  static size_t ParseDescriptor(const uint8_t* payload, size_t size, RTPVideoHeaderVP8* header);

  std::optional<ParsedRtpPayload> Parse(const uint8_t* payload, size_t size) override;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_VIDEO_RTP_DEPACKETIZER_VP8_H_
