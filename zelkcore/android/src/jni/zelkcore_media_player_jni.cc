// ZELKCoreMediaPlayer natives over the engine's media-player manager.
#include "jni_call_scope.h"
#include "org_zelk_webrtc_sdk_ZELKCoreMediaPlayer.h"
#include "rtc_base/ref_counted_object.h"
#include "api/jni/java_types.h"
#include "api/jni/jni_lookup.h"
#include "zelkcore_jni_utils.h"
#include "zelkcore_observer_wrappers.h"

using webrtc::jni::JavaToNativePointer;
using webrtc::jni::NativeToJavaPointer;
using zelk::ZELKCoreMediaPlayerManager;
using zelk::jni::GetMediaPlayerManager;

// Pastes `name` onto the JNI export prefix, so nativePlay becomes
// Java_org_zelk_webrtc_sdk_ZELKCoreMediaPlayer_nativePlay, the symbol the VM looks up. Renaming
// the Java package, class or method breaks that link at run time, not at build time. The macro
// also brings `env` into scope for every body below, and the unnamed jclass fits static Java
// methods.
#define PLAYER_NATIVE(ret, name, ...) \
  JNIEXPORT ret JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreMediaPlayer_##name(JNIEnv* env, jclass, ##__VA_ARGS__)

// Returns the wrapper's address for Java to keep, or 0 when there is no manager or the observer is
// being cleared. The manager is checked first, so no wrapper is created that nobody could use.
PLAYER_NATIVE(jlong, nativeSetMediaPlayerObserver, jobject observer) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  if (!m) return 0;
  if (!observer) {
    m->SetObserver(nullptr);
    return 0;
  }
  // Java holds the address of a wrapper made by an earlier call; a non-zero value leads to reuse
  // below, with no second wrapper and no further reference.
  jlong earlier = zelk::jni::CallStaticLongGetter(
      env, ZELK_JNI_CLASS(env, "org/zelk/webrtc/sdk/ZELKCoreMediaPlayer"),
      "getZELKCoreMediaPlayerObserverPointer");
  zelk::jni::ZELKCoreMediaPlayerObserverWrapper* wrapper;
  if (earlier) {
    wrapper = JavaToNativePointer<zelk::jni::ZELKCoreMediaPlayerObserverWrapper>(earlier);
  } else {
    wrapper =
        new rtc::RefCountedObject<zelk::jni::ZELKCoreMediaPlayerObserverWrapper>(env, observer);
    // A new RefCountedObject starts with a count of 0, so this call makes it 1. That reference
    // stands behind the raw address handed to Java.
    wrapper->AddRef();
  }
  m->SetObserver(wrapper);
  return NativeToJavaPointer(wrapper);
}

// `sink` must have been stored as a ZELKCoreVideoSink pointer, because the trip through jlong
// loses the type and no base-class adjustment happens here.
PLAYER_NATIVE(jint, nativeSetMediaPlayerView, jint id, jlong sink) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->SetVideoView(id, JavaToNativePointer<zelk::ZELKCoreVideoSink>(sink)) : -1;
}

// Builds the source by calling Java getters by name, so renaming one on the Java side breaks this
// only when it runs. The manager check comes first, which spares those calls when nothing could be
// opened.
PLAYER_NATIVE(jint, nativeOpen, jobject j_source) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  if (!m) return -1;
  zelk::ZELKCoreMediaPlayerSource source;
  source.path = zelk::jni::CallStringGetter(env, j_source, "getPath");
  source.playerId = zelk::jni::CallIntGetter(env, j_source, "getId");
  source.loopCount = zelk::jni::CallIntGetter(env, j_source, "getLoopCount");
  source.publish = zelk::jni::CallBoolGetter(env, j_source, "isPublish");
  source.startTimeMS = zelk::jni::CallLongGetter(env, j_source, "getStartTimeMs");
  source.autoPlay = zelk::jni::CallBoolGetter(env, j_source, "isAutoPlay");
  source.videoEncodeWidth = zelk::jni::CallIntGetter(env, j_source, "getVideoEncodeWidth");
  source.videoEncodeHeight = zelk::jni::CallIntGetter(env, j_source, "getVideoEncodeHeight");
  source.videoEncodeFps = zelk::jni::CallIntGetter(env, j_source, "getVideoEncodeFps");
  source.videoEncodeBitrate = zelk::jni::CallIntGetter(env, j_source, "getVideoEncodeBitrate");
  return m->Open(source);
}

// The manager's own result goes back unchanged; -1 is what this layer adds when there is no
// manager.
PLAYER_NATIVE(jint, nativePlay, jint id) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->Play(id) : -1;
}

PLAYER_NATIVE(jint, nativeStop, jint id) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->Stop(id) : -1;
}

PLAYER_NATIVE(jint, nativeSeek, jint id, jlong position) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->Seek(id, position) : -1;
}

PLAYER_NATIVE(jint, nativePause, jint id) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->Pause(id) : -1;
}

PLAYER_NATIVE(jint, nativeResume, jint id) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->Resume(id) : -1;
}

PLAYER_NATIVE(jint, nativeMuteAudio, jint id, jboolean mute) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->MuteAudio(id, mute) : -1;
}

// Unlike nativeSetAllMusicVolume of ZELKCoreService, this takes a player id. The volume is passed
// on without a range check.
PLAYER_NATIVE(jint, nativeSetAllAudioVolume, jint id, jint volume) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->SetAllAudioVolume(id, volume) : -1;
}

PLAYER_NATIVE(jint, nativeSetAudioPublishVolume, jint id, jint volume) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->SetAudioPublishVolume(id, volume) : -1;
}

PLAYER_NATIVE(jint, nativeSetAudioPlayoutVolume, jint id, jint volume) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->SetAudioPlayoutVolume(id, volume) : -1;
}

PLAYER_NATIVE(jint, nativeSetAudioPitch, jint id, jfloat pitch) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->SetAudioPitch(id, pitch) : -1;
}

PLAYER_NATIVE(jint, nativeSetPlaybackSpeed, jint id, jfloat speed) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->SetPlaybackSpeed(id, speed) : -1;
}

// Uses -1 for a missing manager, since 0 is an ordinary position at the start of the media.
PLAYER_NATIVE(jlong, nativeGetCurrentPlayPosInMS, jint id) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->GetCurrentPlayPosInMS(id) : -1;
}

PLAYER_NATIVE(jlong, nativeGetDurationInMS, jint id) {
  ZELKCoreMediaPlayerManager* m = GetMediaPlayerManager(env);
  return m ? m->GetDurationInMS(id) : -1;
}
