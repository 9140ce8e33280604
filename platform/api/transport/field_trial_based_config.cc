#include "api/transport/field_trial_based_config.h"

#include "system_wrappers/include/field_trial.h"

namespace webrtc {

std::string FieldTrialBasedConfig::Lookup(const std::string& key) const {
  return field_trial::FindFullName(key);
}

}  // namespace webrtc
