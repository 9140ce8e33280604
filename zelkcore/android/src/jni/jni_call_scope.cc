/*
 * Reads values from Java objects by calling their getters by name. The typed helpers fix the JNI
 * return signature, while the object helper takes it from its caller. Getter finds the method on
 * the object's runtime class anew for each call, and the helper then makes the call and checks for
 * a Java exception before the value is used. The string helper goes through the object helper and
 * converts the result.
 */
#include "jni_call_scope.h"

#include "rtc_base/checks.h"
#include "zelkcore_jni_utils.h"

namespace zelk {
namespace jni {
namespace {

jmethodID Getter(JNIEnv* env, jobject object, const char* name, const char* signature) {
  RTC_CHECK(object) << "null bean for " << name;
  jclass clazz = env->GetObjectClass(object);
  jmethodID id = env->GetMethodID(clazz, name, signature);
  env->DeleteLocalRef(clazz);
  // A failed GetMethodID returns null with a Java error pending, so the exception check comes
  // before the id check.
  webrtc::jni::CheckException(env, name);
  RTC_CHECK(id) << "getter not found: " << name << " " << signature;
  return id;
}

}  // namespace

jint CallIntGetter(JNIEnv* env, jobject object, const char* name) {
  jint value = env->CallIntMethod(object, Getter(env, object, name, "()I"));
  webrtc::jni::CheckException(env, name);
  return value;
}

jlong CallLongGetter(JNIEnv* env, jobject object, const char* name) {
  jlong value = env->CallLongMethod(object, Getter(env, object, name, "()J"));
  webrtc::jni::CheckException(env, name);
  return value;
}

bool CallBoolGetter(JNIEnv* env, jobject object, const char* name) {
  jboolean value = env->CallBooleanMethod(object, Getter(env, object, name, "()Z"));
  webrtc::jni::CheckException(env, name);
  return value != JNI_FALSE;
}

std::string CallStringGetter(JNIEnv* env, jobject object, const char* name) {
  jobject value = CallObjectGetter(env, object, name, "()Ljava/lang/String;");
  std::string text = ToNativeUtf8String(env, static_cast<jstring>(value));
  // Frees the local reference at once, so a caller that reads many strings in one native call
  // doesn't fill the reference table.
  if (value) env->DeleteLocalRef(value);
  return text;
}

jobject CallObjectGetter(JNIEnv* env, jobject object, const char* name, const char* signature) {
  jobject value = env->CallObjectMethod(object, Getter(env, object, name, signature));
  webrtc::jni::CheckException(env, name);
  return value;
}

}  // namespace jni
}  // namespace zelk
