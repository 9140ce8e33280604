/*
 * Lets the engine query device metrics from a Java object and send its log lines to another.
 * Metric getters call Java afresh each time, through a shared helper for the ints, and cache
 * nothing. The log wrapper reads its verbose flag once during construction and answers from that
 * copy later, while each log line is checked for well-formed UTF-8 before it goes to Java.
 */
#include "zelkcore_provider_wrappers.h"

#include "jni_call_scope.h"
#include "rtc_base/logging.h"
#include "api/jni/java_types.h"
#include "api/jni/jni_lookup.h"
#include "zelkcore_jni_utils.h"

namespace zelk {
namespace jni {
namespace {

using webrtc::jni::CheckException;

jclass MetricsClass(JNIEnv* env) {
  return ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/ZELKCoreDeviceMetrics");
}

// Runs during wrapper construction on the creating thread, so it uses the caller's env directly
// and needs no JniCallScope.
bool ReadVerbose(JNIEnv* env, jobject callback) {
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/ZELKCoreLogCallback");
  jboolean verbose =
      env->CallBooleanMethod(callback, ZELK_JNI_METHOD(env, clazz, "isVerboseLogEnabled", "()Z"));
  CheckException(env, "isVerboseLogEnabled");
  return verbose != JNI_FALSE;
}

}  // namespace

ZELKCoreDeviceMetricsWrapper::ZELKCoreDeviceMetricsWrapper(JNIEnv* env, jobject metrics)
    : metrics_(env, metrics) {}

ZELKCoreDeviceMetricsWrapper::~ZELKCoreDeviceMetricsWrapper() { RTC_LOG(LS_INFO) << ""; }

// Calls a Java getter with the signature "()I" on the metrics object. The name is resolved on
// every call because it differs between callers.
int32_t ZELKCoreDeviceMetricsWrapper::CallInt(const char* name) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jmethodID id = env->GetMethodID(MetricsClass(env), name, "()I");
  // A missing method leaves an exception pending and a null id, so this must come before the id is
  // used.
  CheckException(env, name);
  jint value = env->CallIntMethod(metrics_.get(), id);
  CheckException(env, name);
  return value;
}

int32_t ZELKCoreDeviceMetricsWrapper::GetAppCpu() { return CallInt("getAppCpu"); }
int32_t ZELKCoreDeviceMetricsWrapper::GetAppMemUsage() { return CallInt("getAppMemUsage"); }
int32_t ZELKCoreDeviceMetricsWrapper::GetSysCpu() { return CallInt("getSysCpu"); }
int32_t ZELKCoreDeviceMetricsWrapper::GetMemUsage() { return CallInt("getMemUsage"); }
int32_t ZELKCoreDeviceMetricsWrapper::GetWifiStrength() { return CallInt("getWifiStrength"); }

std::string ZELKCoreDeviceMetricsWrapper::GetNetworkType() {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jobject text = env->CallObjectMethod(
      metrics_.get(),
      ZELK_JNI_METHOD(env, MetricsClass(env), "getNetworkType", "()Ljava/lang/String;"));
  CheckException(env, "getNetworkType");
  // A null from Java becomes an empty string. The text is copied into the returned std::string
  // before `scope` is destroyed, so nothing returned depends on the Java string.
  return ToNativeUtf8String(env, static_cast<jstring>(text));
}

std::string ZELKCoreDeviceMetricsWrapper::GetVideoRenderStates(const std::string& user_id,
                                                               int32_t stream_type) {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jstring j_user = webrtc::jni::NativeToJavaStringLenient(env, user_id.data(), user_id.size());
  jobject text = env->CallObjectMethod(
      metrics_.get(),
      ZELK_JNI_METHOD(env, MetricsClass(env), "getVideoRenderStates",
                      "(Ljava/lang/String;I)Ljava/lang/String;"),
      j_user, static_cast<jint>(stream_type));
  CheckException(env, "getVideoRenderStates");
  return ToNativeUtf8String(env, static_cast<jstring>(text));
}

ZELKCoreLogCallbackWrapper::ZELKCoreLogCallbackWrapper(JNIEnv* env, jobject callback)
    : callback_(env, callback), verbose_(ReadVerbose(env, callback)) {}

ZELKCoreLogCallbackWrapper::~ZELKCoreLogCallbackWrapper() { RTC_LOG(LS_INFO) << ""; }

void ZELKCoreLogCallbackWrapper::OnLog(const std::string& text, int level,
                                       const std::string& tag) {
  // Checks up to the first NUL only, while the conversion below takes the full size. The tag is
  // not checked at all. Dropping the line here avoids entering Java for it.
  if (!IsValidUtf8String(text.c_str())) {
    RTC_LOG(LS_WARNING) << "!!! Only support Modified UTF-8 log string";
    return;
  }
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jclass clazz = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/ZELKCoreLogCallback");
  jmethodID id = ZELK_JNI_METHOD(env, clazz, "onLog",
                                 "(Ljava/lang/String;Ljava/lang/Integer;Ljava/lang/String;)V");
  // The Java method takes a java.lang.Integer, not an int, so the level has to be boxed; a bare
  // int would be read as an object reference.
  env->CallVoidMethod(callback_.get(), id,
                      webrtc::jni::NativeToJavaStringLenient(env, text.data(), text.size()),
                      webrtc::jni::NativeToJavaInteger(env, level),
                      webrtc::jni::NativeToJavaStringLenient(env, tag.data(), tag.size()));
  CheckException(env, "onLog");
}

}  // namespace jni
}  // namespace zelk
