#ifndef SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_JSON_BEAN_H_
#define SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_JSON_BEAN_H_

#include <json/json.h>

#include <string>

namespace zelk {

// Common shape of every signalling body: read from and written to JSON.
// Readers are lenient: a member that is absent or cannot be converted keeps
// the field's default. Bodies are plain values; owners that share one wrap
// it in rtc::RefCountedObject.
class MrlJsonBean {
 public:
  virtual ~MrlJsonBean() = default;

  // Parses `text` and reads it. When the text is not JSON nothing changes
  // and the result is false.
  bool FromJsonString(const std::string& text);
  virtual void FromJson(const Json::Value& value) = 0;
  // Fills `value` (an object) with this body's members.
  virtual void ToJson(Json::Value* value) const = 0;
  // ToJson into a fresh object, as compact text.
  std::string ToJsonString() const;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_SIGNAL_BODY_MRL_JSON_BEAN_H_
