// com.zemtor.VideoEncoderFallback: a primary encoder with a fallback.
#include <memory>

#include "api/video_codecs/video_encoder_hardware_fallback_wrapper.h"
#include "api/video_codecs/video_encoder_software_fallback_wrapper.h"
#include "com_zemtor_VideoEncoderFallback.h"
#include "rtc_base/logging.h"
#include "api/jni/java_types.h"
#include "api/jni/jni_lookup.h"
#include "api/jni/jvm.h"

namespace {

// The native encoder a Java encoder stands for (only wrapped native ones).
std::unique_ptr<webrtc::VideoEncoder> JavaToNativeVideoEncoder(JNIEnv* env, jobject encoder) {
  if (!encoder) return nullptr;
  jclass clazz = ZELK_JNI_CLASS(env, "com/zemtor/VideoEncoder");
  jlong address =
      env->CallLongMethod(encoder, ZELK_JNI_METHOD(env, clazz, "createNativeVideoEncoder", "()J"));
  webrtc::jni::CheckException(env, "createNativeVideoEncoder");
  return std::unique_ptr<webrtc::VideoEncoder>(
      webrtc::jni::JavaToNativePointer<webrtc::VideoEncoder>(address));
}

}  // namespace

JNIEXPORT jlong JNICALL Java_com_zemtor_VideoEncoderFallback_nativeCreateEncoder(
    JNIEnv* env, jclass, jobject j_fallback, jobject j_primary) {
  std::unique_ptr<webrtc::VideoEncoder> fallback = JavaToNativeVideoEncoder(env, j_fallback);
  std::unique_ptr<webrtc::VideoEncoder> primary = JavaToNativeVideoEncoder(env, j_primary);
  if (!fallback || !primary) return 0;
  const bool hardware = primary->GetEncoderInfo().is_hardware_accelerated;
  RTC_LOG(LS_WARNING) << "JNI_VideoEncoderFallback_CreateEncoder is_hardware_accelerated = "
                      << (hardware ? 1 : 0);
  std::unique_ptr<webrtc::VideoEncoder> encoder;
  if (hardware) {
    encoder = webrtc::CreateVideoEncoderSoftwareFallbackWrapper(std::move(fallback),
                                                                std::move(primary));
  } else {
    RTC_LOG(LS_WARNING) << "[encoder] VideoEncoderHardwareFallbackWrapper creat.";
    encoder = std::make_unique<webrtc::VideoEncoderHardwareFallbackWrapper>(std::move(primary),
                                                                            std::move(fallback));
  }
  return webrtc::jni::NativeToJavaPointer(encoder.release());
}
