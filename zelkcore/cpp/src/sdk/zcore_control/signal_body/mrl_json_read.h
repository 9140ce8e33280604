#ifndef SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_JSON_READ_H_
#define SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_JSON_READ_H_

#include <json/json.h>

#include <cstdint>
#include <string>

#include "base/json_helpers.h"

namespace zelk {

// Member readers of the bodies: the field changes only when the member is
// there and converts, so a bad member keeps the field's default.
inline void ReadMember(const Json::Value& v, const std::string& key, int* out) {
  int tmp = 0;
  if (GetIntFromJsonObject(v, key, &tmp)) *out = tmp;
}
inline void ReadMember(const Json::Value& v, const std::string& key, int64_t* out) {
  int64_t tmp = 0;
  if (GetInt64FromJsonObject(v, key, &tmp)) *out = tmp;
}
inline void ReadMember(const Json::Value& v, const std::string& key, bool* out) {
  bool tmp = false;
  if (GetBoolFromJsonObject(v, key, &tmp)) *out = tmp;
}
inline void ReadMember(const Json::Value& v, const std::string& key, std::string* out) {
  std::string tmp;
  if (GetStringFromJsonObject(v, key, &tmp)) *out = tmp;
}

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_JSON_READ_H_
