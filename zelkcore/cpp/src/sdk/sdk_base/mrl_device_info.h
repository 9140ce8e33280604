#ifndef SDK_SDK_BASE_MRL_DEVICE_INFO_H_
#define SDK_SDK_BASE_MRL_DEVICE_INFO_H_

#include <string>

namespace zelk {

// The engine's device record, filled by the engine at each initialisation
// and read by the VT request, the data channel and the action and error
// reports.
struct MrlDeviceInfo {
  std::string hwProps;
  std::string glVer;
  bool supportBuiltInAEC = true;
  bool supportBuiltInNS = true;
  bool supportBuiltInAGC = true;
  std::string device;
  std::string platform;  // "Unknown", "Win", "Mac", "Linux", "iOS", "Android" or empty
  std::string version;
  std::string ua;
  // A random version-4 UUID, lower case, new at each initialisation.
  std::string deviceId;
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_MRL_DEVICE_INFO_H_
