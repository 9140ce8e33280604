#include "api/jni/java_types.h"

#include "api/jni/jni_lookup.h"
#include "api/jni/jvm.h"

namespace webrtc {
namespace jni {

jstring NativeToJavaString(JNIEnv* env, const char* text) {
  if (!text) return nullptr;
  jstring result = env->NewStringUTF(text);
  CheckException(env, "error during NewStringUTF");
  return result;
}

std::u16string Utf8ToUtf16Lenient(const char* text, size_t length) {
  const auto* s = reinterpret_cast<const uint8_t*>(text);
  std::u16string out;
  out.reserve(length);
  size_t i = 0;
  while (i < length) {
    uint8_t b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    size_t need;
    uint32_t cp;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) low = 0xA0;   // no overlong forms
      if (b == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= need && i + j < length; ++j) {
      uint8_t c = s[i + j];
      uint8_t lo = j == 1 ? low : 0x80, hi = j == 1 ? high : 0xBF;
      if (c < lo || c > hi) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (j <= need) {
      // A broken sequence is one replacement; the byte that broke it starts anew.
      out.push_back(0xFFFD);
      i += j;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += need + 1;
  }
  return out;
}

jstring NativeToJavaStringLenient(JNIEnv* env, const char* text, size_t length) {
  if (!text) return nullptr;
  std::u16string units = Utf8ToUtf16Lenient(text, length);
  jstring result =
      env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
  CheckException(env, "error during NewString");
  return result;
}

jstring NativeToJavaStringLenient(JNIEnv* env, const char* text) {
  if (!text) return nullptr;
  return NativeToJavaStringLenient(env, text, std::char_traits<char>::length(text));
}

jobjectArray NativeToJavaStringArray(JNIEnv* env, const char* const* texts, int32_t count,
                                     bool lenient) {
  if (count < 0 || !texts) count = 0;
  jclass string_class = ZELK_JNI_CLASS(env, "java/lang/String");
  jobjectArray array = env->NewObjectArray(count, string_class, nullptr);
  CheckException(env, "error during NewObjectArray");
  for (int32_t i = 0; i < count; ++i) {
    jstring s = lenient ? NativeToJavaStringLenient(env, texts[i])
                        : NativeToJavaString(env, texts[i]);
    env->SetObjectArrayElement(array, i, s);
    CheckException(env, "error during SetObjectArrayElement");
    if (s) env->DeleteLocalRef(s);
  }
  return array;
}

jbyteArray NativeToJavaByteArray(JNIEnv* env, const uint8_t* data, size_t length) {
  if (!data) length = 0;
  jbyteArray array = env->NewByteArray(static_cast<jsize>(length));
  CheckException(env, "error during NewByteArray");
  if (length > 0) {
    env->SetByteArrayRegion(array, 0, static_cast<jsize>(length),
                            reinterpret_cast<const jbyte*>(data));
    CheckException(env, "error during SetByteArrayRegion");
  }
  return array;
}

std::vector<uint8_t> JavaToNativeByteArray(JNIEnv* env, jbyteArray array) {
  std::vector<uint8_t> out;
  if (!array) return out;
  jsize length = env->GetArrayLength(array);
  out.resize(static_cast<size_t>(length));
  if (length > 0) {
    env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(out.data()));
    CheckException(env, "error during GetByteArrayRegion");
  }
  return out;
}

namespace {

// The lookups stay with each caller: every lookup macro caches its own class
// or method.
template <typename JavaValue>
jobject NewBox(JNIEnv* env, jclass clazz, jmethodID ctor, JavaValue value, const char* what) {
  jobject result = env->NewObject(clazz, ctor, value);
  CheckException(env, what);
  return result;
}

}  // namespace

jobject NativeToJavaInteger(JNIEnv* env, int32_t value) {
  jclass clazz = ZELK_JNI_CLASS(env, "java/lang/Integer");
  return NewBox(env, clazz, ZELK_JNI_METHOD(env, clazz, "<init>", "(I)V"),
                static_cast<jint>(value), "error during new Integer");
}

jobject NativeToJavaLong(JNIEnv* env, int64_t value) {
  jclass clazz = ZELK_JNI_CLASS(env, "java/lang/Long");
  return NewBox(env, clazz, ZELK_JNI_METHOD(env, clazz, "<init>", "(J)V"),
                static_cast<jlong>(value), "error during new Long");
}

}  // namespace jni
}  // namespace webrtc
