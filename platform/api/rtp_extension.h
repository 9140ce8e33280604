#ifndef API_RTP_EXTENSION_H_
#define API_RTP_EXTENSION_H_

#include <string>

namespace webrtc {

// One a=extmap line: an RTP header extension and its local id.
struct RtpExtension {
  RtpExtension() = default;
  RtpExtension(const std::string& uri, int id) : uri(uri), id(id) {}

  std::string uri;
  int id = 0;
  std::string direction;   // "" or "sendonly", "recvonly", "sendrecv", "inactive"
  std::string attributes;  // text after the URI, kept as written

  bool operator==(const RtpExtension& o) const {
    return uri == o.uri && id == o.id && direction == o.direction && attributes == o.attributes;
  }
};

}  // namespace webrtc

#endif  // API_RTP_EXTENSION_H_
