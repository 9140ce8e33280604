#ifndef API_JNI_JVM_H_
#define API_JNI_JVM_H_

#include <jni.h>

namespace webrtc {
namespace jni {

// The VM that loaded the library (kept by JNI_OnLoad); null before.
JavaVM* GetJVM();
// For a library loaded some other way (a test that makes its own VM).
void InitJVM(JavaVM* jvm);

// The current thread's environment. A native thread that is not attached
// yet is attached as a daemon under its own thread name, and detached again
// when it ends, so it neither keeps the VM from exiting nor leaks.
JNIEnv* AttachCurrentThreadIfNeeded();

// A pending Java exception here is a programming fault: described, then fatal.
void CheckException(JNIEnv* env, const char* what);

}  // namespace jni
}  // namespace webrtc

#endif  // API_JNI_JVM_H_
