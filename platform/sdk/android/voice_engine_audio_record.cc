#include "platform/sdk/android/voice_engine_audio_record.h"

#include "rtc_base/checks.h"
#include "api/jni/java_types.h"
#include "api/jni/jni_lookup.h"
#include "api/jni/jvm.h"

namespace webrtc {
namespace jni {
namespace {

VoiceEngineAudioRecord* Record(jlong address) {
  return JavaToNativePointer<VoiceEngineAudioRecord>(address);
}

// Recording itself is left out: the two data natives have nothing to feed.
void JNICALL CacheDirectBufferAddress(JNIEnv*, jclass, jobject, jlong) {}
void JNICALL DataIsRecorded(JNIEnv*, jclass, jint, jlong) {}

void JNICALL SetRecordVolume(JNIEnv*, jclass, jint volume, jlong record) {
  if (Record(record) && Record(record)->audio_device_buffer())
    Record(record)->audio_device_buffer()->SetRecordVolume(volume);
}

jint JNICALL GetRecordVolume(JNIEnv*, jclass, jlong record) {
  return Record(record) && Record(record)->audio_device_buffer()
             ? Record(record)->audio_device_buffer()->GetRecordVolume()
             : 0;
}

}  // namespace

VoiceEngineAudioRecord::VoiceEngineAudioRecord(JNIEnv* env) {
  static const JNINativeMethod kMethods[] = {
      {const_cast<char*>("nativeCacheDirectBufferAddress"),
       const_cast<char*>("(Ljava/nio/ByteBuffer;J)V"),
       reinterpret_cast<void*>(&CacheDirectBufferAddress)},
      {const_cast<char*>("nativeDataIsRecorded"), const_cast<char*>("(IJ)V"),
       reinterpret_cast<void*>(&DataIsRecorded)},
      {const_cast<char*>("nativeSetRecordVolume"), const_cast<char*>("(IJ)V"),
       reinterpret_cast<void*>(&SetRecordVolume)},
      {const_cast<char*>("nativeGetRecordVolume"), const_cast<char*>("(J)I"),
       reinterpret_cast<void*>(&GetRecordVolume)},
  };
  jclass clazz = ZELK_JNI_CLASS(env, "com/zemtor/voiceengine/WebRtcAudioRecord");
  RTC_CHECK(env->RegisterNatives(clazz, kMethods, 4) == 0) << "RegisterNatives failed";
  CheckException(env, "RegisterNatives");
}

}  // namespace jni
}  // namespace webrtc
