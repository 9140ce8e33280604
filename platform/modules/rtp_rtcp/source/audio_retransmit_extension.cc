#include "modules/rtp_rtcp/source/audio_retransmit_extension.h"

namespace webrtc {

bool AudioRetransmitExtension::Parse(const uint8_t* data, size_t size, bool* retransmitted) {
  if (size != kValueSizeBytes)
    return false;
  *retransmitted = (data[0] & 0x01) != 0;
  return true;
}

bool AudioRetransmitExtension::Write(uint8_t* data, size_t size, bool retransmitted) {
  if (size != kValueSizeBytes)
    return false;
  data[0] = retransmitted ? 0x01 : 0x00;
  return true;
}

}  // namespace webrtc
