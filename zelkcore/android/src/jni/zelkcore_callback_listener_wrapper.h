/*
 * Declares the bridge between the engine's native callback interface and a Java listener. The
 * engine calls the overrides, and each implementation translates its arguments and goes through
 * the private Call to reach the one listener held for the object's lifetime. Lifetime is governed
 * by reference counting, so native code can share the wrapper without a single owner. Strings and
 * arrays come in as raw pointers, and the implementations copy them into Java objects before the
 * call.
 */
#ifndef ZELKCORE_ANDROID_JNI_ZELKCORE_CALLBACK_LISTENER_WRAPPER_H_
#define ZELKCORE_ANDROID_JNI_ZELKCORE_CALLBACK_LISTENER_WRAPPER_H_

#include <jni.h>

#include "java_object_ref.h"
#include "rtc_base/ref_count.h"
#include "zelkcore.h"

namespace zelk {
namespace jni {

// The engine's events, each one call of the Java ZELKCoreCallbackListener.
// Texts that come from peers or servers reach Java through UTF-16 with
// invalid bytes replaced, so the event is never lost to a bad byte.
class ZELKCoreCallbackListenerWrapper : public rtc::RefCountInterface, public ZELKCoreCallback {
 public:
  // The env must belong to the calling thread; it is needed only during construction.
  ZELKCoreCallbackListenerWrapper(JNIEnv* env, jobject listener);

  void OnError(int32_t code, const char* message) override;
  void OnWarning(int32_t code, const char* message) override;
  void OnEnterRoom(int32_t result) override;
  void OnSyncRoom() override;
  void OnExitRoom(int32_t reason) override;
  void OnSwitchRole(int32_t code, const char* message) override;
  void OnQueryUser(const char** queried_ids, int32_t queried_count, const char** returned_ids,
                   int32_t returned_count) override;
  // The message is length bytes long and need not end with a NUL, unlike user_id.
  void OnRecvCustomCmdMsg(const char* user_id, int32_t cmd_id, int32_t seq, const char* message,
                          int32_t length) override;
  void OnMissCustomCmdMsg(const char* user_id, int32_t cmd_id, int32_t error_code,
                          int32_t missed) override;
  // An exception to the class rule on bad bytes: text that is not valid UTF-8 is dropped here, not
  // repaired.
  void OnRecvSEIMsg(const char* user_id, const char* message, int32_t length) override;
  void OnRemoteUserEnterRoom(const char* user_id) override;
  void OnRemoteUserLeaveRoom(const char* user_id, int32_t reason) override;
  void OnUserVideoAvailable(const char* user_id, bool available) override;
  void OnUserSubStreamAvailable(const char* user_id, bool available) override;
  void OnUserAudioAvailable(const char* user_id, bool available) override;
  void OnLocalVideoFallback(bool fallback) override;
  void OnRemoteVideoFallback(const char* user_id, bool fallback) override;
  void OnControlStreamFailed(const char* user_id, int32_t stream_type, int32_t control_type,
                             bool mute) override;
  void OnFirstAudioFrame(const char* user_id) override;
  void OnFirstVideoFrameDecoded(const char* user_id, int32_t stream_type, int32_t width,
                                int32_t height) override;
  void OnSendFirstLocalVideoFrame(int32_t stream_type) override;
  void OnSendFirstLocalAudioFrame() override;
  void OnUserVideoSizeChanged(const char* user_id, int32_t stream_type, int32_t width,
                              int32_t height) override;
  void OnStatistics(const ZELKCoreStatistics& statistics) override;
  void OnConnectionLost() override;
  void OnTryToReconnect() override;
  void OnConnectionRecovery() override;
  void OnUserVoiceVolume(const ZELKCoreVolumeInfo* entries, int32_t count,
                         int32_t total_volume) override;
  void OnScreenCaptureStarted() override;
  void OnScreenCapturePaused(int32_t reason) override;
  void OnScreenCaptureResumed(int32_t reason) override;
  void OnScreenCaptureStoped(int32_t reason) override;
  // Takes the count first and the entries second, the reverse of OnUserVoiceVolume.
  void OnNetworkQuality(int32_t count, const ZELKCoreCollectionQuality* entries) override;

 protected:
  // Protected so that outside code cannot delete the object directly; it goes away when the last
  // reference is released.
  ~ZELKCoreCallbackListenerWrapper() override = default;

 private:
  // Calls a void listener method with the arguments given.
  void Call(JNIEnv* env, jmethodID method, ...);

  // Const, so the target cannot be swapped while events arrive; a different listener needs a new
  // wrapper.
  const JavaObjectRef listener_;
};

}  // namespace jni
}  // namespace zelk

#endif  // ZELKCORE_ANDROID_JNI_ZELKCORE_CALLBACK_LISTENER_WRAPPER_H_
