/*
 * Copies the application's plain device record into one that holds its own strings, and stamps
 * each result with a random id. Nothing is kept between calls.
 */
#include "zelkcore_device_info.h"

#include "rtc_base/helpers.h"

namespace zelk {
namespace {

// Building a std::string from a null pointer is undefined, so null is caught here.
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

const char* PlatformName(int32_t platform_code) {
  switch (platform_code) {
    case ZELKCoreGlobalConfig::kPlatformUnknown:
      return "Unknown";
    case ZELKCoreGlobalConfig::kPlatformWin:
      return "Win";
    case ZELKCoreGlobalConfig::kPlatformMac:
      return "Mac";
    case ZELKCoreGlobalConfig::kPlatformLinux:
      return "Linux";
    case ZELKCoreGlobalConfig::kPlatformIos:
      return "iOS";
    case ZELKCoreGlobalConfig::kPlatformAndroid:
      return "Android";
    default:
      return "";
  }
}

MrlDeviceInfo MakeDeviceInfo(const ZELKCoreGlobalConfig* config) {
  MrlDeviceInfo info;
  // Without a config the fields keep MrlDeviceInfo's own initial values; the platform is then not
  // passed through PlatformName.
  if (config) {
    info.hwProps = Text(config->hwProps);
    info.glVer = Text(config->glVer);
    info.supportBuiltInAEC = config->supportBuiltInAEC;
    info.supportBuiltInNS = config->supportBuiltInNS;
    info.supportBuiltInAGC = config->supportBuiltInAGC;
    info.device = Text(config->device);
    info.platform = PlatformName(config->platform);
    info.version = Text(config->version);
    info.ua = Text(config->ua);
  }
  info.deviceId = rtc::CreateRandomUuid();
  return info;
}

}  // namespace zelk
