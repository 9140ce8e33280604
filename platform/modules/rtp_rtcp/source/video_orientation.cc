#include "modules/rtp_rtcp/source/video_orientation.h"

namespace webrtc {

bool VideoOrientation::Parse(const uint8_t* data, size_t size, VideoRotation* rotation) {
  if (size != kValueSizeBytes)
    return false;
  static constexpr VideoRotation kRotations[] = {kVideoRotation_0, kVideoRotation_90,
                                                 kVideoRotation_180, kVideoRotation_270};
  *rotation = kRotations[data[0] & 0x03];
  return true;
}

bool VideoOrientation::Write(uint8_t* data, size_t size, VideoRotation rotation) {
  if (size != kValueSizeBytes)
    return false;
  switch (rotation) {
    case kVideoRotation_0:
      data[0] = 0;
      return true;
    case kVideoRotation_90:
      data[0] = 1;
      return true;
    case kVideoRotation_180:
      data[0] = 2;
      return true;
    case kVideoRotation_270:
      data[0] = 3;
      return true;
  }
  return false;
}

}  // namespace webrtc
