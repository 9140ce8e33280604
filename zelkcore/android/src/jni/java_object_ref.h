#ifndef ZELKCORE_ANDROID_JNI_JAVA_OBJECT_REF_H_
#define ZELKCORE_ANDROID_JNI_JAVA_OBJECT_REF_H_

#include <jni.h>

#include "api/jni/jvm.h"

namespace zelk {
namespace jni {

// A global reference owned by a wrapper: made on the creating thread,
// dropped on whichever thread destroys the wrapper.
class JavaObjectRef {
 public:
  JavaObjectRef(JNIEnv* env, jobject object) : object_(env->NewGlobalRef(object)) {}
  ~JavaObjectRef() {
    if (object_) webrtc::jni::AttachCurrentThreadIfNeeded()->DeleteGlobalRef(object_);
  }
  JavaObjectRef(const JavaObjectRef&) = delete;
  JavaObjectRef& operator=(const JavaObjectRef&) = delete;

  jobject get() const { return object_; }

 private:
  const jobject object_;
};

}  // namespace jni
}  // namespace zelk

#endif  // ZELKCORE_ANDROID_JNI_JAVA_OBJECT_REF_H_
