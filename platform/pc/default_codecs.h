#ifndef PC_DEFAULT_CODECS_H_
#define PC_DEFAULT_CODECS_H_

#include <vector>

#include "api/rtp_extension.h"
#include "api/sdp_codec.h"

namespace webrtc {

// The codecs our offers list until a media engine supplies its own:
// Opus 111 ("minptime=10;useinbandfec=1"), PCMU and PCMA; VP8 96 and
// H.264 102 with their RTX formats.
std::vector<cricket::Codec> DefaultAudioCodecs();
std::vector<cricket::Codec> DefaultVideoCodecs();
// The header extensions we offer: mid, abs-send-time and transport-wide
// sequence numbers on both, the audio level on audio, rid and repaired rid
// on video.
std::vector<RtpExtension> DefaultExtensions(bool video);

}  // namespace webrtc

#endif  // PC_DEFAULT_CODECS_H_
