#ifndef MODULES_VIDEO_CODING_CODECS_VP8_INCLUDE_VP8_GLOBALS_H_
#define MODULES_VIDEO_CODING_CODECS_VP8_INCLUDE_VP8_GLOBALS_H_

#include <cstdint>

#include "modules/video_coding/include/video_codec_interface.h"

namespace webrtc {

// The fields of the VP8 RTP payload descriptor (RFC 7741).
struct RTPVideoHeaderVP8 {
  void InitRTPVideoHeaderVP8() { *this = RTPVideoHeaderVP8(); }

  bool nonReference = false;
  int16_t pictureId = kNoPictureId;     // 7 or 15 bits, or none
  int16_t tl0PicIdx = kNoTl0PicIdx;     // 8 bits, or none
  uint8_t temporalIdx = kNoTemporalIdx;  // 2 bits, or none
  bool layerSync = false;
  int keyIdx = kNoKeyIdx;  // 5 bits, or none
  int partitionId = 0;
  bool beginningOfPartition = false;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_VP8_INCLUDE_VP8_GLOBALS_H_
