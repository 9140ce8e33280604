/*
 * Declares the adapters through which the engine reports audio frames, VT results, music playback
 * and media-player events to Java. Each one joins an engine callback interface with reference
 * counting and holds one Java object for its whole life. The JNI natives create them as
 * rtc::RefCountedObject, take a reference and register the raw pointer with the engine, so the
 * object must stay referenced for as long as it is registered.
 */
#ifndef ZELKCORE_ANDROID_JNI_ZELKCORE_OBSERVER_WRAPPERS_H_
#define ZELKCORE_ANDROID_JNI_ZELKCORE_OBSERVER_WRAPPERS_H_

#include <jni.h>

#include "java_object_ref.h"
#include "rtc_base/ref_count.h"
#include "zelkcore.h"

namespace zelk {
namespace jni {

// Engine-side observers over Java objects: each call is one Java call on
// the calling thread (attached if needed).

class ZELKCoreAudioFrameCallbackWrapper : public rtc::RefCountInterface,
                                          public ZELKCoreAudioFrameCallback {
 public:
  ZELKCoreAudioFrameCallbackWrapper(JNIEnv* env, jobject callback);
  void OnCapturedRawAudioFrame(ZELKCoreAudioFrame* frame) override;
  void OnLocalProcessedAudioFrame(ZELKCoreAudioFrame* frame) override;
  void OnPlayAudioFrame(ZELKCoreAudioFrame* frame, const char* user_id) override;
  void OnMixedPlayAudioFrame(ZELKCoreAudioFrame* frame) override;
  void OnCustomAudioRenderingFrame(ZELKCoreAudioFrame* frame) override;

 protected:
  // Protected, so outside code cannot delete a wrapper or put one on the stack; its life ends when
  // the last reference is released.
  ~ZELKCoreAudioFrameCallbackWrapper() override = default;

 private:
  // `method` names a Java method that takes a single audio frame and returns void; `frame` must
  // not be null.
  void Deliver(const char* method, ZELKCoreAudioFrame* frame);
  // Const, so the target cannot change after construction and callbacks can read it from different
  // threads without a lock. A bare jobject would not do here, because a JNI local reference ends
  // when the native that received it returns.
  const JavaObjectRef callback_;
};

class ZELKCoreVTCallbackWrapper : public rtc::RefCountInterface, public ZELKCoreVTCallback {
 public:
  ZELKCoreVTCallbackWrapper(JNIEnv* env, jobject listener);
  void OnVTResult(ZELKCoreVTResultType type, const char* text, int32_t code,
                  const char* message) override;

 protected:
  ~ZELKCoreVTCallbackWrapper() override = default;

 private:
  const JavaObjectRef listener_;
};

// A single instance can serve several tracks, since every callback carries its music id.
class ZELKCoreMusicPlayObserverWrapper : public rtc::RefCountInterface,
                                         public ZELKCoreMusicPlayObserver {
 public:
  ZELKCoreMusicPlayObserverWrapper(JNIEnv* env, jobject observer);
  void OnStart(int32_t music_id, int32_t error_code) override;
  void OnPlayProgress(int32_t music_id, int64_t position_ms, int64_t duration_ms) override;
  void OnComplete(int32_t music_id, int32_t error_code) override;

 protected:
  ~ZELKCoreMusicPlayObserverWrapper() override = default;

 private:
  const JavaObjectRef observer_;
};

// Callbacks name their player by id, so one wrapper is enough for all players of the manager.
class ZELKCoreMediaPlayerObserverWrapper : public rtc::RefCountInterface,
                                           public ZELKCoreMediaPlayerObserver {
 public:
  ZELKCoreMediaPlayerObserverWrapper(JNIEnv* env, jobject observer);
  void OnPlayerStateChanged(int32_t player_id, int32_t state, int32_t reason,
                            const char* message) override;
  void OnPlayProgress(int32_t player_id, int64_t position_ms, int64_t duration_ms) override;
  void OnPlayBufferUpdated(int32_t player_id, int64_t buffered_ms) override;
  void OnPlayerEvent(int32_t player_id, int32_t event, int64_t value,
                     const char* message) override;
  void OnPlayerMediaStats(int32_t player_id, const ZELKCoreMediaPlayerStats& stats) override;
  void OnStreamInfo(int32_t player_id, const ZELKCoreMediaPlayerStreamInfo& info) override;

 protected:
  ~ZELKCoreMediaPlayerObserverWrapper() override;

 private:
  const JavaObjectRef observer_;
};

}  // namespace jni
}  // namespace zelk

#endif  // ZELKCORE_ANDROID_JNI_ZELKCORE_OBSERVER_WRAPPERS_H_
