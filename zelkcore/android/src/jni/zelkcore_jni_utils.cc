/*
 * Helpers shared by the JNI code: string conversion, a UTF-8 check and access to the engine. The
 * engine pointer is not cached here; each request asks the Java service for it as a long, and the
 * two manager getters build on that lookup.
 */
#include "zelkcore_jni_utils.h"

#include "rtc_base/checks.h"
#include "api/jni/java_types.h"
#include "api/jni/jni_lookup.h"
#include "api/jni/jvm.h"

namespace zelk {
namespace jni {

std::string ToNativeUtf8String(JNIEnv* env, jstring text) {
  if (!text) return std::string();
  const char* chars = env->GetStringUTFChars(text, nullptr);
  RTC_CHECK(!env->ExceptionCheck()) << "error during GetStringUTFChars";
  // Counts bytes of the modified UTF-8 form, not characters, so it fits the buffer copied below.
  jsize length = env->GetStringUTFLength(text);
  RTC_CHECK(!env->ExceptionCheck()) << "error during GetStringUTFLength";
  std::string result(chars, static_cast<size_t>(length));
  env->ReleaseStringUTFChars(text, chars);
  RTC_CHECK(!env->ExceptionCheck()) << "error during ReleaseStringUTFChars";
  return result;
}

// The lead byte sets how many bytes from 0x80 to 0xBF must follow: C3 A9 passes with one, while C3
// alone fails at the NUL. A null text is invalid, an empty one valid.
bool IsValidUtf8String(const char* text) {
  if (!text) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    int follow;
    if (*s <= 0x7F) {
      follow = 0;
    } else if (*s >= 0xC2 && *s <= 0xDF) {
      follow = 1;
    } else if (*s >= 0xE0 && *s <= 0xEF) {
      follow = 2;
    } else if (*s >= 0xF0 && *s <= 0xF4) {
      follow = 3;
    } else {
      return false;
    }
    ++s;
    for (int i = 0; i < follow; ++i, ++s) {
      // The NUL ends the text and is no continuation byte either.
      if (*s < 0x80 || *s > 0xBF) return false;
    }
  }
  return true;
}

ZELKCore* GetZELKCore(JNIEnv* env) {
  jclass service = ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/ZELKCoreService");
  return webrtc::jni::JavaToNativePointer<ZELKCore>(
      CallStaticLongGetter(env, service, "getZELKCorePointer"));
}

ZELKCoreAudioEffectManager* GetAudioEffectManager(JNIEnv* env) {
  ZELKCore* core = GetZELKCore(env);
  // Null when the service has no engine, so callers must check.
  return core ? core->GetAudioEffectManager() : nullptr;
}

ZELKCoreMediaPlayerManager* GetMediaPlayerManager(JNIEnv* env) {
  ZELKCore* core = GetZELKCore(env);
  return core ? core->GetMediaPlayerManager() : nullptr;
}

jlong CallStaticLongGetter(JNIEnv* env, jclass clazz, const char* name) {
  jmethodID id = env->GetStaticMethodID(clazz, name, "()J");
  webrtc::jni::CheckException(env, name);
  // Stops the process on a missing method, before a null id could reach JNI.
  RTC_CHECK(id) << "method not found: " << name;
  jlong value = env->CallStaticLongMethod(clazz, id);
  webrtc::jni::CheckException(env, name);
  return value;
}

}  // namespace jni
}  // namespace zelk
