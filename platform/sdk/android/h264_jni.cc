// com.zemtor.OpenH264Encoder and OpenH264Decoder: the native H.264 codecs.
#include "com_zemtor_OpenH264Decoder.h"
#include "com_zemtor_OpenH264Encoder.h"
#include "modules/video_coding/codecs/h264/include/h264.h"
#include "rtc_base/logging.h"
#include "api/jni/java_types.h"

namespace {

jboolean IsSupported() { return webrtc::SupportedH264Codecs().empty() ? JNI_FALSE : JNI_TRUE; }

}  // namespace

JNIEXPORT jboolean JNICALL Java_com_zemtor_OpenH264Encoder_nativeIsSupported(JNIEnv*, jclass) {
  return IsSupported();
}

JNIEXPORT jboolean JNICALL Java_com_zemtor_OpenH264Decoder_nativeIsSupported(JNIEnv*, jclass) {
  return IsSupported();
}

JNIEXPORT jlong JNICALL Java_com_zemtor_OpenH264Encoder_nativeCreateEncoder(JNIEnv*, jclass) {
  // The codec as the bindings send it: "H264" on payload type 96, with the
  // first offered profile's parameters.
  std::vector<webrtc::SdpVideoFormat> formats = webrtc::SupportedH264Codecs();
  webrtc::SdpVideoFormat format = formats.empty() ? webrtc::SdpVideoFormat("H264") : formats[0];
  RTC_LOG(LS_INFO) << "Creating H264EncoderImpl. payload type 96";
  return webrtc::jni::NativeToJavaPointer(
      static_cast<webrtc::VideoEncoder*>(webrtc::H264Encoder::Create(format).release()));
}

JNIEXPORT jlong JNICALL Java_com_zemtor_OpenH264Decoder_nativeCreateDecoder(JNIEnv*, jclass) {
  RTC_LOG(LS_INFO) << "Creating H264DecoderImpl.";
  return webrtc::jni::NativeToJavaPointer(
      static_cast<webrtc::VideoDecoder*>(webrtc::H264Decoder::Create().release()));
}
