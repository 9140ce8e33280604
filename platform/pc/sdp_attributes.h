#ifndef PC_SDP_ATTRIBUTES_H_
#define PC_SDP_ATTRIBUTES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "pc/media_content_description.h"
#include "pc/session_description.h"

namespace webrtc {
namespace sdp {

// Parsers of single a= values (the text after "name:"). Each returns false
// with `error` set and changes nothing on bad input.

// "111 opus/48000/2" into the codec of that payload type.
bool ParseRtpmap(const std::string& value, cricket::MediaContentDescription* media,
                 std::string* error);
// "111 minptime=10;useinbandfec=1".
bool ParseFmtp(const std::string& value, cricket::MediaContentDescription* media,
               std::string* error);
// "111 transport-cc" or "* nack".
bool ParseRtcpFb(const std::string& value, cricket::MediaContentDescription* media,
                 std::string* error);
// "3 urn:ietf:params:rtp-hdrext:sdes:mid" or "5/sendonly uri attrs".
bool ParseExtmap(const std::string& value, RtpExtension* out, std::string* error);
// "FID 1 2".
bool ParseSsrcGroup(const std::string& value, cricket::SsrcGroup* out, std::string* error);
// "BUNDLE 0 1".
bool ParseGroup(const std::string& value, cricket::ContentGroup* out, std::string* error);
// "h send pt=96;max-width=640".
bool ParseRid(const std::string& value, cricket::RidDescription* out, std::string* error);
// "send h;m;~l recv a".
bool ParseSimulcast(const std::string& value, cricket::SimulcastDescription* out,
                    std::string* error);
// "sha-256 AB:CD:...".
bool ParseFingerprint(const std::string& value, std::unique_ptr<rtc::SSLFingerprint>* out,
                      std::string* error);

// One a=ssrc line, before it is grouped into streams.
struct SsrcAttribute {
  uint32_t ssrc = 0;
  std::string name;   // "cname", "msid", "mslabel", "label", ...
  std::string value;  // may be empty
};
bool ParseSsrc(const std::string& value, SsrcAttribute* out, std::string* error);

// Groups SSRC lines into senders: one per msid track when msid is known,
// otherwise one per set of SSRCs joined by ssrc-groups.
std::vector<cricket::StreamParams> BuildStreams(const std::vector<SsrcAttribute>& attrs,
                                                const std::vector<cricket::SsrcGroup>& groups,
                                                const cricket::MediaContentDescription& media);

// Writers of the same values.
std::string WriteSimulcast(const cricket::SimulcastDescription& simulcast);

}  // namespace sdp
}  // namespace webrtc

#endif  // PC_SDP_ATTRIBUTES_H_
