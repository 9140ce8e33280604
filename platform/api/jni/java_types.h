#ifndef API_JNI_JAVA_TYPES_H_
#define API_JNI_JAVA_TYPES_H_

#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

namespace webrtc {
namespace jni {

// Conversions between native values and Java ones. Results are local
// references of the caller's frame.

// The VM's string constructor over Modified UTF-8; null gives null. The text
// must be valid Modified UTF-8 (the VM does not check it).
jstring NativeToJavaString(JNIEnv* env, const char* text);
// Any UTF-8 bytes, through UTF-16: an invalid byte becomes U+FFFD, a
// four-byte sequence a surrogate pair. For texts from peers and servers.
jstring NativeToJavaStringLenient(JNIEnv* env, const char* text, size_t length);
jstring NativeToJavaStringLenient(JNIEnv* env, const char* text);  // null gives null
// The UTF-16 units NativeToJavaStringLenient hands the VM.
std::u16string Utf8ToUtf16Lenient(const char* text, size_t length);

jobjectArray NativeToJavaStringArray(JNIEnv* env, const char* const* texts, int32_t count,
                                     bool lenient);
jbyteArray NativeToJavaByteArray(JNIEnv* env, const uint8_t* data, size_t length);
// A null array gives no bytes.
std::vector<uint8_t> JavaToNativeByteArray(JNIEnv* env, jbyteArray array);

jobject NativeToJavaInteger(JNIEnv* env, int32_t value);
jobject NativeToJavaLong(JNIEnv* env, int64_t value);

inline jlong NativeToJavaPointer(const void* pointer) {
  return static_cast<jlong>(reinterpret_cast<intptr_t>(pointer));
}
template <typename T>
T* JavaToNativePointer(jlong address) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(address));
}

}  // namespace jni
}  // namespace webrtc

#endif  // API_JNI_JAVA_TYPES_H_
