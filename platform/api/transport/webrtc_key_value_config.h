#ifndef API_TRANSPORT_WEBRTC_KEY_VALUE_CONFIG_H_
#define API_TRANSPORT_WEBRTC_KEY_VALUE_CONFIG_H_

#include <string>

namespace webrtc {

// Field trials as the media side reads them: the value of a trial, empty
// when it is not set.
class WebRtcKeyValueConfig {
 public:
  virtual ~WebRtcKeyValueConfig() = default;
  virtual std::string Lookup(const std::string& key) const = 0;
};

}  // namespace webrtc

#endif  // API_TRANSPORT_WEBRTC_KEY_VALUE_CONFIG_H_
