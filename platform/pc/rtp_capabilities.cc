#include "pc/rtp_capabilities.h"

#include <strings.h>

namespace webrtc {
namespace {

bool HasCodec(const std::vector<cricket::Codec>& codecs, const char* name) {
  for (const cricket::Codec& codec : codecs) {
    if (strcasecmp(codec.name.c_str(), name) == 0) return true;
  }
  return false;
}

}  // namespace

RtpCapabilities ToRtpCapabilities(const std::string& kind, const std::vector<cricket::Codec>& codecs,
                                  const std::vector<RtpExtension>& extensions) {
  RtpCapabilities caps;
  for (const cricket::Codec& codec : codecs) {
    RtpCodecCapability c;
    c.name = codec.name;
    c.kind = kind;
    if (codec.clockrate > 0) c.clock_rate = codec.clockrate;
    if (codec.channels > 0) c.num_channels = codec.channels;
    c.preferred_payload_type = codec.id;
    c.rtcp_feedback = codec.feedback;
    for (const auto& param : codec.Params()) c.parameters[param.first] = param.second;
    caps.codecs.push_back(std::move(c));
  }
  for (const RtpExtension& extension : extensions) {
    RtpHeaderExtensionCapability e;
    e.uri = extension.uri;
    e.preferred_id = extension.id;
    caps.header_extensions.push_back(std::move(e));
  }
  const bool red = HasCodec(codecs, "red");
  if (red) caps.fec.push_back(FecMechanism::kRed);
  if (red && HasCodec(codecs, "ulpfec")) caps.fec.push_back(FecMechanism::kRedAndUlpfec);
  if (HasCodec(codecs, "flexfec-03")) caps.fec.push_back(FecMechanism::kFlexfec);
  if (HasCodec(codecs, "crsfec")) caps.fec.push_back(FecMechanism::kCrsfec);
  return caps;
}

}  // namespace webrtc
