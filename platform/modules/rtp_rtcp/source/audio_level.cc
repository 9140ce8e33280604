#include "modules/rtp_rtcp/source/audio_level.h"

namespace webrtc {

bool AudioLevel::Parse(const uint8_t* data, size_t size, AudioLevelValue* value) {
  if (size != kValueSizeBytes)
    return false;
  value->voice_activity = (data[0] & 0x80) != 0;
  value->level = data[0] & 0x7F;
  return true;
}

bool AudioLevel::Write(uint8_t* data, size_t size, const AudioLevelValue& value) {
  if (size != kValueSizeBytes || value.level > 0x7F)
    return false;
  data[0] = static_cast<uint8_t>((value.voice_activity ? 0x80 : 0x00) | value.level);
  return true;
}

}  // namespace webrtc
