#ifndef ZELKCORE_ANDROID_JNI_JNI_CALL_SCOPE_H_
#define ZELKCORE_ANDROID_JNI_JNI_CALL_SCOPE_H_

#include <jni.h>

#include <string>

#include "api/jni/jvm.h"

namespace zelk {
namespace jni {

// One call into Java from any thread: attaches the thread if needed and
// frees every local reference made meanwhile when it ends.
class JniCallScope {
 public:
  JniCallScope() : env_(webrtc::jni::AttachCurrentThreadIfNeeded()) {
    env_->PushLocalFrame(32);
  }
  ~JniCallScope() { env_->PopLocalFrame(nullptr); }
  JniCallScope(const JniCallScope&) = delete;
  JniCallScope& operator=(const JniCallScope&) = delete;

  JNIEnv* env() const { return env_; }

 private:
  JNIEnv* const env_;
};

// Bean getters, looked up on the object's class.
jint CallIntGetter(JNIEnv* env, jobject object, const char* name);
jlong CallLongGetter(JNIEnv* env, jobject object, const char* name);
bool CallBoolGetter(JNIEnv* env, jobject object, const char* name);
// The getter's String as Modified UTF-8; null gives "".
std::string CallStringGetter(JNIEnv* env, jobject object, const char* name);
jobject CallObjectGetter(JNIEnv* env, jobject object, const char* name, const char* signature);

}  // namespace jni
}  // namespace zelk

#endif  // ZELKCORE_ANDROID_JNI_JNI_CALL_SCOPE_H_
