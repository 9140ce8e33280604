#ifndef MODULES_VIDEO_CODING_CODECS_H264_INCLUDE_H264_GLOBALS_H_
#define MODULES_VIDEO_CODING_CODECS_H264_INCLUDE_H264_GLOBALS_H_

#include <cstdint>
#include <vector>

#include "modules/video_coding/include/video_codec_interface.h"

namespace webrtc {

enum H264PacketizationTypes {
  kH264SingleNalu,  // one NAL unit
  kH264StapA,       // aggregated NAL units
  kH264FuA,         // a fragment of one NAL unit
};

struct NaluInfo {
  uint8_t type = 0;
};

// What an H.264 RTP payload carried.
struct RTPVideoHeaderH264 {
  // The type of the first NAL unit (the fragmented one for FU-A).
  uint8_t nalu_type = 0;
  H264PacketizationTypes packetization_type = kH264SingleNalu;
  std::vector<NaluInfo> nalus;
  H264PacketizationMode packetization_mode = H264PacketizationMode::NonInterleaved;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_H264_INCLUDE_H264_GLOBALS_H_
