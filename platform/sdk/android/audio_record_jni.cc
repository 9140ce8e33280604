#include "platform/sdk/android/audio_record_jni.h"

#include "com_zemtor_audio_WebRtcAudioRecord.h"
#include "api/jni/java_types.h"

JNIEXPORT void JNICALL Java_com_zemtor_audio_WebRtcAudioRecord_nativeSetRecordVolume(
    JNIEnv*, jclass, jlong record, jint volume) {
  auto* r = webrtc::jni::JavaToNativePointer<webrtc::jni::AudioRecordJni>(record);
  if (r && r->audio_device_buffer) r->audio_device_buffer->SetRecordVolume(volume);
}

JNIEXPORT jint JNICALL Java_com_zemtor_audio_WebRtcAudioRecord_nativeGetRecordVolume(
    JNIEnv*, jclass, jlong record) {
  auto* r = webrtc::jni::JavaToNativePointer<webrtc::jni::AudioRecordJni>(record);
  return r && r->audio_device_buffer ? r->audio_device_buffer->GetRecordVolume() : 0;
}
