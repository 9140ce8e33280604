#ifndef API_JNI_JNI_LOOKUP_H_
#define API_JNI_JNI_LOOKUP_H_

#include <jni.h>

#include <atomic>

namespace webrtc {
namespace jni {

// Process-wide lazy lookups: each call site owns a slot, filled on first
// use and never cleared. Two threads may both look up first; they store the
// same value. A class that cannot be found, or a method it lacks, is fatal.
jclass LazyGetClass(JNIEnv* env, const char* name, std::atomic<jclass>* slot);
jmethodID LazyGetMethodID(JNIEnv* env, jclass clazz, const char* name, const char* signature,
                          bool is_static, std::atomic<jmethodID>* slot);

}  // namespace jni
}  // namespace webrtc

// A cached class and method at one call site.
#define ZELK_JNI_CLASS(env, name)                                         \
  ([](JNIEnv* e) {                                                        \
    static std::atomic<jclass> slot{nullptr};                             \
    return ::webrtc::jni::LazyGetClass(e, name, &slot);                   \
  })(env)
#define ZELK_JNI_METHOD(env, clazz, name, sig)                            \
  ([](JNIEnv* e, jclass c) {                                              \
    static std::atomic<jmethodID> slot{nullptr};                          \
    return ::webrtc::jni::LazyGetMethodID(e, c, name, sig, false, &slot); \
  })(env, clazz)
#define ZELK_JNI_STATIC_METHOD(env, clazz, name, sig)                     \
  ([](JNIEnv* e, jclass c) {                                              \
    static std::atomic<jmethodID> slot{nullptr};                          \
    return ::webrtc::jni::LazyGetMethodID(e, c, name, sig, true, &slot);  \
  })(env, clazz)

#endif  // API_JNI_JNI_LOOKUP_H_
