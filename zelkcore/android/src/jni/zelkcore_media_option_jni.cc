// ZELKCoreMediaOption natives: the threads owner's end and video sources.
#include "org_zelk_webrtc_sdk_ZELKCoreMediaOption.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "platform/sdk/android/android_video_track_source.h"
#include "api/jni/java_types.h"
#include "zelkcore_threads_owner.h"

using webrtc::jni::JavaToNativePointer;
using zelk::jni::ZELKCoreThreadsOwner;

JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreMediaOption_nativeFreeCoreThreadsOwner(
    JNIEnv*, jclass, jlong address) {
  auto* owner = JavaToNativePointer<ZELKCoreThreadsOwner>(address);
  if (!owner) return;
  // Stopping threads an engine still runs on would leave it calling into
  // nothing; the engine is uninitialised first.
  if (ZELKCoreThreadsOwner::IsEngineOwner(owner)) {
    RTC_LOG(LS_ERROR) << "threads owner is in use by the initialised engine; not freed";
    return;
  }
  delete owner;
}

JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreMediaOption_nativeCreateVideoSource(
    JNIEnv* env, jclass, jboolean is_screencast, jlong address) {
  auto* owner = JavaToNativePointer<ZELKCoreThreadsOwner>(address);
  if (!owner) return 0;
  auto* source = new rtc::RefCountedObject<webrtc::jni::AndroidVideoTrackSource>(
      owner->signaling_thread(), env, is_screencast != JNI_FALSE, /*align_timestamps=*/true);
  source->AddRef();
  // Java holds it as the interface the engine's natives take.
  return webrtc::jni::NativeToJavaPointer(
      static_cast<webrtc::VideoTrackSourceInterface*>(source));
}
