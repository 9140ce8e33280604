#ifndef SDK_SDK_BASE_MRL_DEVICE_INFO_H_
#define SDK_SDK_BASE_MRL_DEVICE_INFO_H_

#include <string>

namespace zelk {

// The engine's device record, filled by the engine at initialisation and
// read by the action and error reports.
struct MrlDeviceInfo {
  std::string hwProps;
  std::string glVer;
  bool supportBuiltInAEC = false;
  bool supportBuiltInNS = false;
  bool supportBuiltInAGC = false;
  std::string device;
  std::string platform;
  std::string version;
  std::string ua;
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_MRL_DEVICE_INFO_H_
