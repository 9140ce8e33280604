#include "pc/media_content_description.h"

#include <strings.h>

namespace cricket {

const char kMediaProtocolSavpf[] = "UDP/TLS/RTP/SAVPF";
const char kMediaProtocolUdpDtlsSctp[] = "UDP/DTLS/SCTP";
const char kDataChannelFormat[] = "webrtc-datachannel";

const char* MediaTypeToString(MediaType type) {
  switch (type) {
    case MEDIA_TYPE_AUDIO:
      return "audio";
    case MEDIA_TYPE_VIDEO:
      return "video";
    case MEDIA_TYPE_DATA:
      return "data";
    default:
      return "unsupported";
  }
}

const Codec* MediaContentDescription::FindCodec(int payload_type) const {
  for (const Codec& c : codecs) {
    if (c.id == payload_type) return &c;
  }
  return nullptr;
}

Codec* MediaContentDescription::FindCodec(int payload_type) {
  for (Codec& c : codecs) {
    if (c.id == payload_type) return &c;
  }
  return nullptr;
}

const Codec* MediaContentDescription::FindCodecByName(const std::string& name) const {
  for (const Codec& c : codecs) {
    if (strcasecmp(c.name.c_str(), name.c_str()) == 0) return &c;
  }
  return nullptr;
}

}  // namespace cricket
