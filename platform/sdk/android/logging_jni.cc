// com.zemtor.Logging: Java's records into the native log.
#include <string>

#include "com_zemtor_Logging.h"
#include "rtc_base/logging.h"
#include "api/jni/java_types.h"

namespace {

std::string Utf8(JNIEnv* env, jstring text) {
  if (!text) return std::string();
  const char* chars = env->GetStringUTFChars(text, nullptr);
  std::string out(chars, static_cast<size_t>(env->GetStringUTFLength(text)));
  env->ReleaseStringUTFChars(text, chars);
  return out;
}

}  // namespace

JNIEXPORT void JNICALL Java_com_zemtor_Logging_nativeLogReport(JNIEnv* env, jclass, jint severity,
                                                               jstring tag, jstring message,
                                                               jboolean report) {
  rtc::WriteApplicationLogRecord(severity, Utf8(env, tag), Utf8(env, message),
                                 report == JNI_TRUE ? 1 : 0);
}
