#ifndef MODULES_VIDEO_CODING_INCLUDE_VIDEO_CODEC_INTERFACE_H_
#define MODULES_VIDEO_CODING_INCLUDE_VIDEO_CODEC_INTERFACE_H_

#include <cstdint>

#include "api/video/video_codec_type.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace webrtc {

// Temporal index meaning "no temporal layering".
constexpr uint8_t kNoTemporalIdx = 0xFF;
constexpr int16_t kNoPictureId = -1;
constexpr int16_t kNoTl0PicIdx = -1;
constexpr int kNoKeyIdx = -1;

enum class H264PacketizationMode {
  NonInterleaved = 0,  // mode 1: STAP-A, FU-A and single NAL units
  SingleNalUnit,       // mode 0: one NAL unit per packet
};

struct CodecSpecificInfoVP8 {
  bool nonReference = false;
  uint8_t temporalIdx = kNoTemporalIdx;
  bool layerSync = false;
  int8_t keyIdx = kNoKeyIdx;
};

struct CodecSpecificInfoH264 {
  H264PacketizationMode packetization_mode = H264PacketizationMode::NonInterleaved;
  uint8_t temporal_idx = kNoTemporalIdx;
  // How many temporal layers the stream has; 1 without layering.
  uint8_t temporal_layers_number = 1;
  bool base_layer_sync = false;
  bool idr_frame = false;
};

// What the encoder tells the packetiser and the RTP sender about a frame.
struct CodecSpecificInfo {
  VideoCodecType codecType = kVideoCodecGeneric;
  struct {
    CodecSpecificInfoVP8 VP8;
    CodecSpecificInfoH264 H264;
  } codecSpecific;
  bool end_of_picture = true;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_INCLUDE_VIDEO_CODEC_INTERFACE_H_
