#ifndef MODULES_RTP_RTCP_SOURCE_AUDIO_LEVEL_H_
#define MODULES_RTP_RTCP_SOURCE_AUDIO_LEVEL_H_

#include <cstddef>
#include <cstdint>

#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/include/rtp_rtcp_defines.h"

namespace webrtc {

struct AudioLevelValue {
  bool voice_activity = false;
  // -dBov, 0 (loudest) to 127 (silence).
  uint8_t level = 127;
  bool operator==(const AudioLevelValue& o) const {
    return voice_activity == o.voice_activity && level == o.level;
  }
};

// RFC 6464 client-to-mixer audio level.
//    0 1 2 3 4 5 6 7
//   +-+-+-+-+-+-+-+-+
//   |V|    level    |
//   +-+-+-+-+-+-+-+-+
class AudioLevel {
 public:
  using value_type = AudioLevelValue;
  static constexpr RTPExtensionType kId = kRtpExtensionAudioLevel;
  static constexpr size_t kValueSizeBytes = 1;
  static constexpr const char* Uri() { return kUriAudioLevel; }

  static bool Parse(const uint8_t* data, size_t size, AudioLevelValue* value);
  static size_t ValueSize(const AudioLevelValue&) { return kValueSizeBytes; }
  // Refuses a level above 127.
  static bool Write(uint8_t* data, size_t size, const AudioLevelValue& value);
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_AUDIO_LEVEL_H_
