#ifndef SDK_SDK_BASE_ZELKCORE_DEVICE_METRICS_PROVIDER_H_
#define SDK_SDK_BASE_ZELKCORE_DEVICE_METRICS_PROVIDER_H_

#include <cstdint>
#include <string>

namespace zelk {

// What the application tells the engine about the device; implemented by
// the application and asked from the engine's and the report threads at
// once, so every text comes back as a copy of its own.
class ZELKCoreDeviceMetricsProvider {
 public:
  virtual ~ZELKCoreDeviceMetricsProvider() = default;

  // CPU load and memory use of the application and of the whole system.
  virtual int32_t GetAppCpu() = 0;
  virtual int32_t GetAppMemUsage() = 0;
  virtual int32_t GetSysCpu() = 0;
  virtual int32_t GetMemUsage() = 0;
  virtual int32_t GetWifiStrength() = 0;
  // "wifi", "4g", ...: the "network" of actions, "network_type" of reports.
  virtual std::string GetNetworkType() = 0;
  // A JSON text, or empty when the application has none.
  virtual std::string GetVideoRenderStates(const std::string& user_id, int32_t stream_type) = 0;
};

}  // namespace zelk

#endif  // SDK_SDK_BASE_ZELKCORE_DEVICE_METRICS_PROVIDER_H_
