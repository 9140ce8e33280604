#ifndef MODULES_VIDEO_CODING_RECEIVE_RTP_FRAME_OBJECT_H_
#define MODULES_VIDEO_CODING_RECEIVE_RTP_FRAME_OBJECT_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "api/video/video_codec_type.h"
#include "api/video/video_frame_type.h"
#include "api/video/video_rotation.h"
#include "modules/rtp_rtcp/source/frame_marking_extension.h"
#include "modules/video_coding/codecs/h264/include/h264_globals.h"
#include "modules/video_coding/codecs/vp8/include/vp8_globals.h"

namespace webrtc {

// One frame put together from RTP packets. The packet buffer fills the
// packet facts; the reference finder gives it an id and its references; the
// frame buffer adds the times it decides on.
struct RtpFrameObject {
  static constexpr size_t kMaxReferences = 5;

  // From the packets.
  uint16_t first_seq_num = 0;
  uint16_t last_seq_num = 0;
  uint32_t timestamp = 0;
  VideoCodecType codec = kVideoCodecGeneric;
  VideoFrameType frame_type = VideoFrameType::kVideoFrameDelta;
  int width = 0;
  int height = 0;
  RTPVideoHeaderVP8 vp8;
  std::optional<FrameMarking> frame_marking;
  // Only on frames that carried the orientation (key frames and changes).
  std::optional<VideoRotation> rotation;
  // The most any of its packets was asked for again.
  int times_nacked = 0;
  // Arrival of the first and of the last packet.
  int64_t first_packet_received_ms = 0;
  int64_t last_packet_received_ms = 0;
  std::vector<uint8_t> payload;

  // From the reference finder: a monotonic id and the ids it needs decoded.
  int64_t id = -1;
  std::vector<int64_t> references;

  // From the frame buffer.
  int64_t render_time_ms = -1;

  bool is_keyframe() const { return frame_type == VideoFrameType::kVideoFrameKey; }
  bool delayed_by_retransmission() const { return times_nacked > 0; }
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_RECEIVE_RTP_FRAME_OBJECT_H_
