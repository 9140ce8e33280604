#ifndef ZELKCORE_ANDROID_JNI_ZELKCORE_PROVIDER_WRAPPERS_H_
#define ZELKCORE_ANDROID_JNI_ZELKCORE_PROVIDER_WRAPPERS_H_

#include <jni.h>

#include <string>

#include "java_object_ref.h"
#include "rtc_base/ref_count.h"
#include "zelkcore.h"

namespace zelk {
namespace jni {

// The device metrics asked from Java. The engine, report and error-report
// threads ask at once: every text is a copy of its own, nothing is shared.
class ZELKCoreDeviceMetricsWrapper : public rtc::RefCountInterface,
                                     public ZELKCoreDeviceMetricsProvider {
 public:
  ZELKCoreDeviceMetricsWrapper(JNIEnv* env, jobject metrics);
  int32_t GetAppCpu() override;
  int32_t GetAppMemUsage() override;
  int32_t GetSysCpu() override;
  int32_t GetMemUsage() override;
  int32_t GetWifiStrength() override;
  std::string GetNetworkType() override;
  std::string GetVideoRenderStates(const std::string& user_id, int32_t stream_type) override;

 protected:
  ~ZELKCoreDeviceMetricsWrapper() override;

 private:
  int32_t CallInt(const char* name);
  const JavaObjectRef metrics_;
};

// Engine log lines into Java. The verbose flag is asked once, here.
class ZELKCoreLogCallbackWrapper : public rtc::RefCountInterface, public ZELKCoreLogCallback {
 public:
  ZELKCoreLogCallbackWrapper(JNIEnv* env, jobject callback);
  bool IsVerboseLogEnabled() override { return verbose_; }
  // A text that is not UTF-8 is dropped with a warning.
  void OnLog(const std::string& text, int level, const std::string& tag) override;

 protected:
  ~ZELKCoreLogCallbackWrapper() override;

 private:
  const JavaObjectRef callback_;
  const bool verbose_;
};

}  // namespace jni
}  // namespace zelk

#endif  // ZELKCORE_ANDROID_JNI_ZELKCORE_PROVIDER_WRAPPERS_H_
