#include "pc/default_codecs.h"

#include "modules/rtp_rtcp/include/rtp_extension_uris.h"

namespace webrtc {

namespace {

cricket::Codec Make(int id, const char* name, int rate, int channels, const char* fmtp,
                    std::vector<std::string> feedback) {
  cricket::Codec c;
  c.id = id;
  c.name = name;
  c.clockrate = rate;
  c.channels = channels;
  if (fmtp) {
    c.fmtp = fmtp;
    c.has_fmtp = true;
  }
  c.feedback = std::move(feedback);
  return c;
}

}  // namespace

std::vector<cricket::Codec> DefaultAudioCodecs() {
  return {Make(111, "opus", 48000, 2, "minptime=10;useinbandfec=1", {"transport-cc"}),
          Make(0, "PCMU", 8000, 0, nullptr, {}), Make(8, "PCMA", 8000, 0, nullptr, {})};
}

std::vector<cricket::Codec> DefaultVideoCodecs() {
  std::vector<std::string> fb = {"goog-remb", "transport-cc", "ccm fir", "nack", "nack pli"};
  return {Make(96, "VP8", 90000, 0, nullptr, fb), Make(97, "rtx", 90000, 0, "apt=96", {}),
          Make(102, "H264", 90000, 0,
               "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f", fb),
          Make(103, "rtx", 90000, 0, "apt=102", {})};
}

std::vector<RtpExtension> DefaultExtensions(bool video) {
  // Ids are shared by both kinds of section, as the bundle needs.
  std::vector<RtpExtension> e;
  if (!video) e.emplace_back(kUriAudioLevel, 1);
  e.emplace_back(kUriAbsSendTime, 2);
  e.emplace_back(kUriTransportSequenceNumber, 3);
  e.emplace_back(kUriMid, 4);
  if (video) {
    e.emplace_back(kUriRid, 10);
    e.emplace_back(kUriRepairedRid, 11);
  }
  return e;
}

}  // namespace webrtc
