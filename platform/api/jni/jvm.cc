#include "api/jni/jvm.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "rtc_base/checks.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace webrtc {
namespace jni {
namespace {

std::atomic<JavaVM*> g_jvm{nullptr};
pthread_once_t g_key_once = PTHREAD_ONCE_INIT;
pthread_key_t g_detach_key;

// Runs when a thread we attached ends.
void DetachAtThreadExit(void* /*value*/) {
  JavaVM* jvm = g_jvm.load();
  if (jvm) jvm->DetachCurrentThread();
}

void MakeDetachKey() { pthread_key_create(&g_detach_key, &DetachAtThreadExit); }

// A library the natives link, built for fast math, sets flush-to-zero and
// denormals-are-zero on the thread that loads it; Java's arithmetic on that
// thread needs IEEE denormals, so the control bits go back to the VM's own
// (round to nearest, every exception masked), status flags kept.
void RestoreJavaFloatingPoint() {
#if defined(__x86_64__) || defined(__i386__)
  constexpr unsigned kStatusFlags = 0x3f;
  constexpr unsigned kJavaControl = 0x1f80;
  _mm_setcsr((_mm_getcsr() & kStatusFlags) | kJavaControl);
#endif
}

}  // namespace

JavaVM* GetJVM() { return g_jvm.load(); }

void InitJVM(JavaVM* jvm) { g_jvm.store(jvm); }

JNIEnv* AttachCurrentThreadIfNeeded() {
  JavaVM* jvm = g_jvm.load();
  RTC_CHECK(jvm) << "the library was not loaded by a Java VM";
  void* env = nullptr;
  jint status = jvm->GetEnv(&env, JNI_VERSION_1_6);
  if (status == JNI_OK) return static_cast<JNIEnv*>(env);
  RTC_CHECK(status == JNI_EDETACHED) << "GetEnv failed: " << status;
  // The platform thread's own name, which the OS's 15 characters cut short.
  std::string name;
  if (rtc::Thread* current = rtc::Thread::Current()) name = current->name();
  if (name.empty()) {
    char os_name[32] = "native_thread";
    pthread_getname_np(pthread_self(), os_name, sizeof(os_name));
    name = os_name;
  }
  JavaVMAttachArgs args;
  args.version = JNI_VERSION_1_6;
  args.name = const_cast<char*>(name.c_str());
  args.group = nullptr;
  JNIEnv* attached = nullptr;
  RTC_CHECK(jvm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&attached), &args) ==
            JNI_OK)
      << "AttachCurrentThreadAsDaemon failed";
  pthread_once(&g_key_once, &MakeDetachKey);
  // Any non-null value makes the destructor run at thread exit.
  pthread_setspecific(g_detach_key, attached);
  return attached;
}

void CheckException(JNIEnv* env, const char* what) {
  if (!env->ExceptionCheck()) return;
  env->ExceptionDescribe();
  RTC_CHECK(false) << "!env->ExceptionCheck(): " << what;
}

}  // namespace jni
}  // namespace webrtc

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* jvm, void* /*reserved*/) {
  webrtc::jni::InitJVM(jvm);
  webrtc::jni::RestoreJavaFloatingPoint();
  return JNI_VERSION_1_6;
}
