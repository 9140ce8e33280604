#ifndef MODULES_RTP_RTCP_SOURCE_AUDIO_RETRANSMIT_EXTENSION_H_
#define MODULES_RTP_RTCP_SOURCE_AUDIO_RETRANSMIT_EXTENSION_H_

#include <cstddef>
#include <cstdint>

#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/rtp_rtcp/include/rtp_rtcp_defines.h"

namespace webrtc {

// Marks a retransmitted audio packet. Audio is resent on its own SSRC
// without RTX, so the receiver has no other way to tell a resend.
//    0 1 2 3 4 5 6 7
//   +-+-+-+-+-+-+-+-+
//   |  zero       |R|
//   +-+-+-+-+-+-+-+-+
class AudioRetransmitExtension {
 public:
  using value_type = bool;
  static constexpr RTPExtensionType kId = kRtpExtensionAudioRetransmit;
  static constexpr size_t kValueSizeBytes = 1;
  static constexpr const char* Uri() { return kUriAudioRetransmit; }

  // Bits 1-7 are ignored.
  static bool Parse(const uint8_t* data, size_t size, bool* retransmitted);
  static size_t ValueSize(bool) { return kValueSizeBytes; }
  static bool Write(uint8_t* data, size_t size, bool retransmitted);
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_AUDIO_RETRANSMIT_EXTENSION_H_
