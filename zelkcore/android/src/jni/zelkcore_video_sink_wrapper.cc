#include "zelkcore_video_sink_wrapper.h"

#include "com_zemtor_VideoTrack.h"
#include "jni_call_scope.h"
#include "org_zelk_webrtc_sdk_ZELKCoreService.h"
#include "api/jni/java_types.h"
#include "api/jni/jvm.h"
#include "api/jni/jni_lookup.h"
#include "platform/sdk/android/video_frame_jni.h"

namespace zelk {
namespace jni {

ZELKCoreVideoSinkWrapper::ZELKCoreVideoSinkWrapper(JNIEnv* env, jobject sink)
    : sink_(env, sink) {}

void ZELKCoreVideoSinkWrapper::OnFrame(const webrtc::VideoFrame& frame) {
  // Per frame: one local reference, deleted here, instead of a local frame.
  JNIEnv* env = webrtc::jni::AttachCurrentThreadIfNeeded();
  jobject j_frame = webrtc::jni::NativeToJavaVideoFrame(env, frame);
  jclass clazz = ZELK_JNI_CLASS(env, "com/zemtor/VideoSink");
  env->CallVoidMethod(sink_.get(), ZELK_JNI_METHOD(env, clazz, "onFrame", "(Lcom/zemtor/VideoFrame;)V"),
                      j_frame);
  webrtc::jni::CheckException(env, "onFrame");
  webrtc::jni::ReleaseJavaVideoFrame(env, j_frame);
  env->DeleteLocalRef(j_frame);
}

bool ZELKCoreVideoSinkWrapper::IsPreview() {
  JniCallScope scope;
  JNIEnv* env = scope.env();
  jclass clazz = ZELK_JNI_CLASS(env, "com/zemtor/VideoSink");
  jboolean preview =
      env->CallBooleanMethod(sink_.get(), ZELK_JNI_METHOD(env, clazz, "isPreview", "()Z"));
  webrtc::jni::CheckException(env, "isPreview");
  return preview != JNI_FALSE;
}

jlong WrapSink(JNIEnv* env, jobject sink) {
  if (!sink) return 0;
  return webrtc::jni::NativeToJavaPointer(
      static_cast<rtc::VideoSinkInterface<webrtc::VideoFrame>*>(
          new ZELKCoreVideoSinkWrapper(env, sink)));
}

}  // namespace jni
}  // namespace zelk

// One body under both names.
JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_ZELKCoreService_nativeCreateVideoSink(
    JNIEnv* env, jclass, jobject sink) {
  return zelk::jni::WrapSink(env, sink);
}

JNIEXPORT jlong JNICALL Java_com_zemtor_VideoTrack_nativeWrapSink(JNIEnv* env, jclass,
                                                                  jobject sink) {
  return zelk::jni::WrapSink(env, sink);
}
