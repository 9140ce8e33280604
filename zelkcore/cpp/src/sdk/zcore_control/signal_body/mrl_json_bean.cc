#include "sdk/zcore_control/signal_body/mrl_json_bean.h"

#include "base/json_helpers.h"

namespace zelk {

bool MrlJsonBean::FromJsonString(const std::string& text) {
  Json::Value value;
  if (!ParseJson(text, &value)) return false;
  FromJson(value);
  return true;
}

std::string MrlJsonBean::ToJsonString() const {
  Json::Value value(Json::objectValue);
  ToJson(&value);
  return JsonValueToString(value);
}

}  // namespace zelk
