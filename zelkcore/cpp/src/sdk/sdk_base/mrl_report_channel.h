#ifndef SDK_SDK_BASE_MRL_REPORT_CHANNEL_H_
#define SDK_SDK_BASE_MRL_REPORT_CHANNEL_H_

#include <json/json.h>

#include <string>

namespace zelk {

// Where action and log records go: the application data channel to the
// report endpoint implements it (room control), so the reporters here stay
// below it. Both calls may queue the record while the channel is not open.
class MrlReportChannel {
 public:
  virtual ~MrlReportChannel() = default;
  // Sends `text` as one record; false when the channel refused it.
  virtual bool SendData(const std::string& text) = 0;
  // Sends the compact JSON text of `value`.
  virtual bool SendJsonData(const Json::Value& value) = 0;
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_MRL_REPORT_CHANNEL_H_
