#ifndef MODULES_RTP_RTCP_INCLUDE_RTP_HEADER_H_
#define MODULES_RTP_RTCP_INCLUDE_RTP_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "modules/rtp_rtcp/include/rtp_rtcp_defines.h"
#include "modules/rtp_rtcp/source/audio_level.h"
#include "modules/rtp_rtcp/source/frame_marking_extension.h"
#include "modules/rtp_rtcp/source/playout_delay_limits.h"
#include "modules/rtp_rtcp/source/video_content_type_extension.h"
#include "modules/rtp_rtcp/source/video_orientation.h"
#include "modules/rtp_rtcp/source/video_timing_extension.h"

namespace webrtc {

// The header extensions of a received packet, read once, for code that
// takes the whole header as one structure.
struct RTPHeaderExtension {
  bool hasTransmissionTimeOffset = false;
  int32_t transmissionTimeOffset = 0;
  bool hasAbsoluteSendTime = false;
  uint32_t absoluteSendTime = 0;
  bool hasTransportSequenceNumber = false;
  uint16_t transportSequenceNumber = 0;
  bool hasAudioLevel = false;
  bool voiceActivity = false;
  uint8_t audioLevel = 0;
  bool hasAudioRetransmit = false;
  bool audioRetransmit = false;
  bool hasVideoRotation = false;
  VideoRotation videoRotation = kVideoRotation_0;
  bool hasVideoContentType = false;
  VideoContentType videoContentType = VideoContentType::UNSPECIFIED;
  bool has_video_timing = false;
  VideoSendTiming video_timing;
  bool has_playout_delay = false;
  PlayoutDelay playout_delay;
  bool has_frame_marking = false;
  FrameMarking frame_marking;
  std::string stream_id;
  std::string repaired_stream_id;
  std::string mid;
};

struct RTPHeader {
  bool markerBit = false;
  uint8_t payloadType = 0;
  uint16_t sequenceNumber = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  uint8_t numCSRCs = 0;
  uint32_t arrOfCSRCs[kMaxRtpCsrcs] = {};
  size_t paddingLength = 0;
  size_t headerLength = 0;
  int payload_type_frequency = 0;
  RTPHeaderExtension extension;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_INCLUDE_RTP_HEADER_H_
