#ifndef API_TRANSPORT_FIELD_TRIAL_BASED_CONFIG_H_
#define API_TRANSPORT_FIELD_TRIAL_BASED_CONFIG_H_

#include <string>

#include "api/transport/webrtc_key_value_config.h"

namespace webrtc {

// Reads the process's installed field-trial text at each lookup, so a text
// installed later (per room) is seen.
class FieldTrialBasedConfig : public WebRtcKeyValueConfig {
 public:
  std::string Lookup(const std::string& key) const override;
};

}  // namespace webrtc

#endif  // API_TRANSPORT_FIELD_TRIAL_BASED_CONFIG_H_
