// ZELKCoreService natives of audio and of music through the engine's
// audio-effect manager.
#include "jni_call_scope.h"
#include "org_zelk_webrtc_sdk_ZELKCoreService.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "api/jni/java_types.h"
#include "api/jni/jni_lookup.h"
#include "zelkcore_jni_utils.h"
#include "zelkcore_observer_wrappers.h"

using webrtc::jni::JavaToNativePointer;
using webrtc::jni::NativeToJavaPointer;
using zelk::ZELKCore;
using zelk::ZELKCoreAudioEffectManager;
using zelk::jni::GetAudioEffectManager;
using zelk::jni::GetZELKCore;
using zelk::jni::ToNativeUtf8String;

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeStartLocalAudio(
    JNIEnv* env, jclass, jint quality) {
  // The engine is looked up anew on each call, so no pointer is cached that could outlive it.
  // Without an engine the request is dropped and Java is not told; the other void natives here
  // behave the same way.
  if (ZELKCore* core = GetZELKCore(env)) core->StartLocalAudio(quality);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeStopLocalAudio(JNIEnv* env,
                                                                                      jclass) {
  if (ZELKCore* core = GetZELKCore(env)) core->StopLocalAudio();
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeMuteLocalAudio(
    JNIEnv* env, jclass, jboolean mute) {
  if (ZELKCore* core = GetZELKCore(env)) core->MuteLocalAudio(mute);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeMuteRemoteAudio(
    JNIEnv* env, jclass, jstring user_id, jboolean mute) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  // Converted only once an engine is known to exist. `user` owns the bytes behind c_str() and is
  // gone when this function returns, so the pointer is good for the duration of the engine call
  // only. A null id arrives as "".
  std::string user = ToNativeUtf8String(env, user_id);
  core->MuteRemoteAudio(user.c_str(), mute);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeMuteAllRemoteAudio(
    JNIEnv* env, jclass, jboolean mute) {
  if (ZELKCore* core = GetZELKCore(env)) core->MuteAllRemoteAudio(mute);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetRemoteAudioVolume(
    JNIEnv* env, jclass, jstring user_id, jint volume) {
  ZELKCore* core = GetZELKCore(env);
  if (!core) return;
  std::string user = ToNativeUtf8String(env, user_id);
  core->SetRemoteAudioVolume(user.c_str(), volume);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetAudioCaptureVolume(
    JNIEnv* env, jclass, jint volume) {
  if (ZELKCore* core = GetZELKCore(env)) core->SetAudioCaptureVolume(volume);
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeGetAudioCaptureVolume(
    JNIEnv* env, jclass) {
  ZELKCore* core = GetZELKCore(env);
  // Reports -1 when there is no engine, which keeps that case apart from a volume of 0.
  return core ? core->GetAudioCaptureVolume() : -1;
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetAudioPlayoutVolume(
    JNIEnv* env, jclass, jint volume) {
  if (ZELKCore* core = GetZELKCore(env)) core->SetAudioPlayoutVolume(volume);
}

JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeGetAudioPlayoutVolume(
    JNIEnv* env, jclass) {
  ZELKCore* core = GetZELKCore(env);
  return core ? core->GetAudioPlayoutVolume() : -1;
}

JNIEXPORT void JNICALL
Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeEnableAudioVolumeEvaluation(JNIEnv* env, jclass,
                                                                           jint interval,
                                                                           jboolean vad) {
  // Both values go to the engine as Java gave them; the interval is not checked here.
  if (ZELKCore* core = GetZELKCore(env)) core->EnableAudioVolumeEvaluation(interval, vad);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeEnableVoiceEarMonitor(
    JNIEnv* env, jclass, jboolean enable) {
  if (ZELKCore* core = GetZELKCore(env)) core->EnableVoiceEarMonitor(enable);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetVoiceEarMonitorVolume(
    JNIEnv* env, jclass, jint volume) {
  if (ZELKCore* core = GetZELKCore(env)) core->SetVoiceEarMonitorVolume(volume);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeEnableFakeAudioSourcePlay(
    JNIEnv* env, jclass, jboolean enable) {
  if (ZELKCore* core = GetZELKCore(env)) core->EnableFakeAudioSourcePlay(enable);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetVoiceCaptureVolume(
    JNIEnv* env, jclass, jint) {
  if (GetZELKCore(env)) RTC_LOG(LS_WARNING) << "SetVoiceCaptureVolume have not been implemented";
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetVoicePitch(JNIEnv* env,
                                                                                    jclass,
                                                                                    jdouble) {
  if (GetZELKCore(env)) RTC_LOG(LS_WARNING) << "SetVoicePitch have not been implemented";
}

// Registers an observer for one music id and returns the wrapper's address for Java to keep, or 0
// when there is no manager or the observer is cleared.
JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetMusicObserver(
    JNIEnv* env, jclass, jint music_id, jobject observer) {
  ZELKCoreAudioEffectManager* manager = GetAudioEffectManager(env);
  if (!manager) return 0;
  if (!observer) {
    RTC_LOG(LS_INFO) << "### Clear MusicObserver for " << music_id;
    // Detaches this id alone; observers registered for other ids stay in place.
    manager->SetMusicObserver(music_id, nullptr);
    return 0;
  }
  // Java keeps one address for the whole service, not one per music id. Once it is stored, setting
  // an observer for id 7 and then for id 9 registers the same wrapper under both, and the id in
  // each callback tells the tracks apart.
  jlong earlier = zelk::jni::CallStaticLongGetter(
      env, ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/ZELKCoreService"),
      "getZELKCoreMusicPlayObserverPointer");
  zelk::jni::ZELKCoreMusicPlayObserverWrapper* wrapper;
  if (earlier) {
    // The address must have come from a pointer of exactly this type. The class has two bases, so
    // an address taken through one of them could point at a different place in the object.
    wrapper = JavaToNativePointer<zelk::jni::ZELKCoreMusicPlayObserverWrapper>(earlier);
  } else {
    wrapper = new rtc::RefCountedObject<zelk::jni::ZELKCoreMusicPlayObserverWrapper>(env, observer);
    // Raises the count of the new object from 0 to 1. The reuse branch takes no reference, so a
    // wrapper gets just this one here however many ids use it.
    wrapper->AddRef();
  }
  manager->SetMusicObserver(music_id, wrapper);
  return NativeToJavaPointer(wrapper);
}

// Reads the Java parameter object through its getters into a native struct, then starts playback.
// Getter names and return types must match the Java class, as a mismatch shows up only at run
// time.
JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeStartPlayMusic(
    JNIEnv* env, jclass, jobject param) {
  ZELKCoreAudioEffectManager* manager = GetAudioEffectManager(env);
  if (!manager) return;
  zelk::ZELKCoreAudioMusicParam music;
  music.musicId = zelk::jni::CallIntGetter(env, param, "getMusicId");
  music.musicSourcePath = zelk::jni::CallStringGetter(env, param, "getMusicSourcePath");
  music.loopCount = zelk::jni::CallIntGetter(env, param, "getLoopCount");
  music.publish = zelk::jni::CallBoolGetter(env, param, "isPublish");
  music.shortFile = zelk::jni::CallBoolGetter(env, param, "isShortFile");
  music.startTimeInMs = zelk::jni::CallLongGetter(env, param, "getStartTimeInMs");
  music.endTimeInMs = zelk::jni::CallLongGetter(env, param, "getEndTimeInMs");
  // `music` is a local that ends with this function, so the manager cannot rely on its address
  // afterwards.
  manager->StartPlayMusic(music);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeStopPlayMusic(JNIEnv* env,
                                                                                     jclass,
                                                                                     jint id) {
  // The id should be the musicId given to nativeStartPlayMusic. It is not checked here; an unknown
  // one is left to the manager.
  if (ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env)) m->StopPlayMusic(id);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativePausePlayMusic(JNIEnv* env,
                                                                                      jclass,
                                                                                      jint id) {
  if (ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env)) m->PausePlayMusic(id);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeResumePlayMusic(
    JNIEnv* env, jclass, jint id) {
  if (ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env)) m->ResumePlayMusic(id);
}

// Takes no music id, unlike the publish and playout setters that follow.
JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetAllMusicVolume(
    JNIEnv* env, jclass, jint volume) {
  if (ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env)) m->SetAllMusicVolume(volume);
}

// Publish and playout volume are separate calls, so changing one here does not touch the other.
JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetMusicPublishVolume(
    JNIEnv* env, jclass, jint id, jint volume) {
  if (ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env))
    m->SetMusicPublishVolume(id, volume);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetMusicPlayoutVolume(
    JNIEnv* env, jclass, jint id, jint volume) {
  if (ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env))
    m->SetMusicPlayoutVolume(id, volume);
}

JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeGetMusicCurrentPosInMS(
    JNIEnv* env, jclass, jint id) {
  ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env);
  // Gives 0 without a manager, not the -1 used by the volume getters above and by the media-player
  // natives.
  return m ? m->GetMusicCurrentPosInMS(id) : 0;
}

// Asks by file path, not by music id, so the caller needs no id from an earlier start. A null path
// reaches the manager as "".
JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeGetMusicDurationInMS(
    JNIEnv* env, jclass, jstring path) {
  ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env);
  if (!m) return 0;
  std::string text = ToNativeUtf8String(env, path);
  // `text` stays alive until the manager has returned its result, which keeps the c_str() pointer
  // valid throughout the call.
  return m->GetMusicDurationInMS(text.c_str());
}

// The position is a 32-bit jint, while nativeGetMusicCurrentPosInMS returns a jlong, so a Java
// caller passing one into the other has to narrow it.
JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSeekMusicToPosInTime(
    JNIEnv* env, jclass, jint id, jint position) {
  if (ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env))
    m->SeekMusicToPosInTime(id, position);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetMusicPitch(
    JNIEnv* env, jclass, jint id, jfloat pitch) {
  // The pitch is handed over as given, with no clamping in this layer.
  if (ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env)) m->SetMusicPitch(id, pitch);
}

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetMusicSpeedRate(
    JNIEnv* env, jclass, jint id, jfloat rate) {
  if (ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env)) m->SetMusicSpeedRate(id, rate);
}

// A setting of its own next to nativeSetMusicSpeedRate: the two reach different manager methods,
// and neither call here resets the other.
JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeSetMusicScratchSpeedRate(
    JNIEnv* env, jclass, jint id, jfloat rate) {
  if (ZELKCoreAudioEffectManager* m = GetAudioEffectManager(env))
    m->SetMusicScratchSpeedRate(id, rate);
}
