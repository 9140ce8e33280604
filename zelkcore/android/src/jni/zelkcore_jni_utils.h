#ifndef ZELKCORE_ANDROID_JNI_ZELKCORE_JNI_UTILS_H_
#define ZELKCORE_ANDROID_JNI_ZELKCORE_JNI_UTILS_H_

#include <jni.h>

#include <string>

#include "zelkcore.h"

namespace zelk {
namespace jni {

// The Modified UTF-8 bytes the VM reports for `text`; null gives "".
std::string ToNativeUtf8String(JNIEnv* env, jstring text);
// Whether `text` (up to its NUL) is made of well-formed UTF-8 sequences of
// one to four bytes; null is not. Only the lead and continuation byte
// ranges are checked.
bool IsValidUtf8String(const char* text);

// The engine Java reports through ZELKCoreService.getZELKCorePointer, asked
// on every call; null when there is none.
ZELKCore* GetZELKCore(JNIEnv* env);
// The engine's managers; null without an engine or manager.
ZELKCoreAudioEffectManager* GetAudioEffectManager(JNIEnv* env);
ZELKCoreMediaPlayerManager* GetMediaPlayerManager(JNIEnv* env);

// Calls a static "()J" getter of `class_name`.
jlong CallStaticLongGetter(JNIEnv* env, jclass clazz, const char* name);

}  // namespace jni
}  // namespace zelk

#endif  // ZELKCORE_ANDROID_JNI_ZELKCORE_JNI_UTILS_H_
