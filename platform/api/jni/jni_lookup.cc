#include "api/jni/jni_lookup.h"

#include "rtc_base/checks.h"
#include "api/jni/jvm.h"

namespace webrtc {
namespace jni {

jclass LazyGetClass(JNIEnv* env, const char* name, std::atomic<jclass>* slot) {
  jclass cached = slot->load(std::memory_order_acquire);
  if (cached) return cached;
  jclass local = env->FindClass(name);
  CheckException(env, name);
  RTC_CHECK(local) << "class not found: " << name;
  jclass global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  jclass expected = nullptr;
  if (!slot->compare_exchange_strong(expected, global, std::memory_order_acq_rel)) {
    // Another thread stored the same class first.
    env->DeleteGlobalRef(global);
    return expected;
  }
  return global;
}

jmethodID LazyGetMethodID(JNIEnv* env, jclass clazz, const char* name, const char* signature,
                          bool is_static, std::atomic<jmethodID>* slot) {
  jmethodID cached = slot->load(std::memory_order_acquire);
  if (cached) return cached;
  jmethodID id = is_static ? env->GetStaticMethodID(clazz, name, signature)
                           : env->GetMethodID(clazz, name, signature);
  CheckException(env, name);
  RTC_CHECK(id) << "method not found: " << name << " " << signature;
  slot->store(id, std::memory_order_release);
  return id;
}

}  // namespace jni
}  // namespace webrtc
