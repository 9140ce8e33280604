#ifndef SDK_SDK_BASE_ZELKCORE_DEVICE_METRICS_PROVIDER_H_
#define SDK_SDK_BASE_ZELKCORE_DEVICE_METRICS_PROVIDER_H_

#include <string>

namespace zelk {

// What the application tells the engine about the device; implemented by
// the application, asked from report threads.
class ZELKCoreDeviceMetricsProvider {
 public:
  virtual ~ZELKCoreDeviceMetricsProvider() = default;

  // CPU load of the application and of the whole system.
  virtual int GetAppCpu() = 0;
  virtual int GetSysCpu() = 0;
  virtual int GetMemUsage() = 0;
  virtual int GetWifiStrength() = 0;
  // "wifi", "4g", ...: the "network" of actions, "network_type" of reports.
  virtual std::string GetNetworkType() = 0;
  // A JSON text or null; valid until the next call on the same provider.
  virtual const char* GetVideoRenderStates(const std::string& stream_id, int stream_type) = 0;
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_ZELKCORE_DEVICE_METRICS_PROVIDER_H_
