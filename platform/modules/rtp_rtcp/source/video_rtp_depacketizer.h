#ifndef MODULES_RTP_RTCP_SOURCE_VIDEO_RTP_DEPACKETIZER_H_
#define MODULES_RTP_RTCP_SOURCE_VIDEO_RTP_DEPACKETIZER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "api/video/video_codec_type.h"
#include "api/video/video_frame_type.h"
#include "modules/video_coding/codecs/h264/include/h264_globals.h"
#include "modules/video_coding/codecs/vp8/include/vp8_globals.h"

namespace webrtc {

// Turns the payload of one RTP packet back into bitstream bytes plus what
// the payload says about its frame. Payloads from the network are
// untrusted: a malformed one gives nullopt and is dropped.
class VideoRtpDepacketizer {
 public:
  struct VideoHeader {
    VideoCodecType codec = kVideoCodecGeneric;
    VideoFrameType frame_type = VideoFrameType::kVideoFrameDelta;
    bool is_first_packet_in_frame = false;
    // Known from a key frame's header (VP8) only; 0 otherwise.
    int width = 0;
    int height = 0;
    RTPVideoHeaderVP8 vp8;
    RTPVideoHeaderH264 h264;
  };

  struct ParsedRtpPayload {
    VideoHeader video_header;
    // For H.264 in Annex B form (start codes before every NAL unit
    // except FU-A continuations), ready to append to a frame.
    std::vector<uint8_t> video_payload;
  };

  virtual ~VideoRtpDepacketizer() = default;
  virtual std::optional<ParsedRtpPayload> Parse(const uint8_t* payload, size_t size) = 0;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_VIDEO_RTP_DEPACKETIZER_H_
