#ifndef ZELKCORE_ANDROID_JNI_ZELKCORE_THREADS_OWNER_H_
#define ZELKCORE_ANDROID_JNI_ZELKCORE_THREADS_OWNER_H_

#include <memory>

#include "rtc_base/thread.h"

namespace zelk {
namespace jni {

// The application-side network, worker and signaling threads that
// nativeInitialize hands the engine; Java holds the owner's address.
class ZELKCoreThreadsOwner {
 public:
  ZELKCoreThreadsOwner();
  // Signaling first, network last: the reverse of their use.
  ~ZELKCoreThreadsOwner();

  rtc::Thread* network_thread() const { return network_thread_.get(); }
  rtc::Thread* worker_thread() const { return worker_thread_.get(); }
  rtc::Thread* signaling_thread() const { return signaling_thread_.get(); }

  // Whether an initialised engine runs on these threads; set by the natives
  // that initialise and uninitialise it.
  static void SetEngineOwner(ZELKCoreThreadsOwner* owner);
  static bool IsEngineOwner(const ZELKCoreThreadsOwner* owner);

 private:
  std::unique_ptr<rtc::Thread> network_thread_;
  std::unique_ptr<rtc::Thread> worker_thread_;
  std::unique_ptr<rtc::Thread> signaling_thread_;
};

}  // namespace jni
}  // namespace zelk

#endif  // ZELKCORE_ANDROID_JNI_ZELKCORE_THREADS_OWNER_H_
