#ifndef ZELKCORE_DEVICE_INFO_H_
#define ZELKCORE_DEVICE_INFO_H_

#include <cstdint>

#include "sdk/sdk_base/mrl_device_info.h"
#include "zelkcore_defines.h"

namespace zelk {

// "Unknown", "Win", "Mac", "Linux", "iOS", "Android" for -1 to 4; empty for
// any other code.
const char* PlatformName(int32_t platform_code);

// The device record of one initialisation, with a new device id. A null
// config gives the defaults (and still a new id).
MrlDeviceInfo MakeDeviceInfo(const ZELKCoreGlobalConfig* config);

}  // namespace zelk

#endif  // ZELKCORE_DEVICE_INFO_H_
