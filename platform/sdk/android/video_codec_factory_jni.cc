#include "platform/sdk/android/video_codec_factory_jni.h"

#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "com_zemtor_BuiltinVideoDecoderFactory.h"
#include "com_zemtor_BuiltinVideoEncoderFactory.h"
#include "api/jni/java_types.h"
#include "api/jni/jni_lookup.h"
#include "api/jni/jvm.h"

namespace webrtc {
namespace jni {

std::unique_ptr<VideoEncoderFactory> JavaToNativeVideoEncoderFactory(JNIEnv* env,
                                                                     jobject j_factory) {
  if (!j_factory) return nullptr;
  jclass clazz = ZELK_JNI_CLASS(env, "com/zemtor/VideoEncoderFactory");
  jmethodID create = ZELK_JNI_METHOD(env, clazz, "createNativeVideoEncoderFactory", "()J");
  jlong address = env->CallLongMethod(j_factory, create);
  CheckException(env, "error during createNativeVideoEncoderFactory");
  return std::unique_ptr<VideoEncoderFactory>(JavaToNativePointer<VideoEncoderFactory>(address));
}

std::unique_ptr<VideoDecoderFactory> JavaToNativeVideoDecoderFactory(JNIEnv* env,
                                                                     jobject j_factory) {
  if (!j_factory) return nullptr;
  jclass clazz = ZELK_JNI_CLASS(env, "com/zemtor/VideoDecoderFactory");
  jmethodID create = ZELK_JNI_METHOD(env, clazz, "createNativeVideoDecoderFactory", "()J");
  jlong address = env->CallLongMethod(j_factory, create);
  CheckException(env, "error during createNativeVideoDecoderFactory");
  return std::unique_ptr<VideoDecoderFactory>(JavaToNativePointer<VideoDecoderFactory>(address));
}

}  // namespace jni
}  // namespace webrtc

JNIEXPORT jlong JNICALL Java_com_zemtor_BuiltinVideoEncoderFactory_nativeCreateFactory(JNIEnv*,
                                                                                      jclass) {
  return webrtc::jni::NativeToJavaPointer(webrtc::CreateBuiltinVideoEncoderFactory().release());
}

JNIEXPORT jlong JNICALL Java_com_zemtor_BuiltinVideoDecoderFactory_nativeCreateFactory(JNIEnv*,
                                                                                      jclass) {
  return webrtc::jni::NativeToJavaPointer(webrtc::CreateBuiltinVideoDecoderFactory().release());
}
