// com.zemtor.audio.VirtualAudioDeviceModule and com.zemtor.BuiltinAudioCodecs:
// native addresses of the pieces an application hands nativeInitialize.
#include <memory>
#include <string>

#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "api/task_queue/task_queue_factory.h"
#include "com_zemtor_BuiltinAudioCodecs.h"
#include "com_zemtor_audio_VirtualAudioDeviceModule.h"
#include "modules/audio_device/audio_capturer_renderer.h"
#include "modules/audio_device/audio_device_impl.h"
#include "api/jni/java_types.h"

namespace {

// Modules keep using it until their last reference goes: it stays.
webrtc::TaskQueueFactory* TaskQueues() {
  static webrtc::TaskQueueFactory* factory = webrtc::CreateDefaultTaskQueueFactory().release();
  return factory;
}

std::string Utf8(JNIEnv* env, jstring text) {
  const char* chars = env->GetStringUTFChars(text, nullptr);
  std::string out(chars, static_cast<size_t>(env->GetStringUTFLength(text)));
  env->ReleaseStringUTFChars(text, chars);
  return out;
}

jlong Module(JNIEnv* env, std::unique_ptr<webrtc::AudioCapturer> capturer, jstring wav_out,
             int sample_rate, int channels) {
  if (!capturer) return 0;
  std::unique_ptr<webrtc::AudioRenderer> renderer =
      wav_out ? webrtc::CreateWavFileRenderer(Utf8(env, wav_out), sample_rate, channels)
              : webrtc::CreateDiscardRenderer(sample_rate, channels);
  if (!renderer) return 0;
  rtc::scoped_refptr<webrtc::AudioDeviceModule> adm = webrtc::CreateVirtualAudioDeviceModule(
      TaskQueues(), std::move(capturer), std::move(renderer));
  return webrtc::jni::NativeToJavaPointer(adm.release());
}

}  // namespace

JNIEXPORT jlong JNICALL Java_com_zemtor_audio_VirtualAudioDeviceModule_nativeCreateTone(
    JNIEnv* env, jclass, jint sample_rate, jint channels, jdouble frequency, jint amplitude,
    jstring wav_out) {
  if (sample_rate <= 0 || channels <= 0) return 0;
  return Module(env,
                webrtc::CreateSineCapturer(sample_rate, channels, frequency,
                                           static_cast<int16_t>(amplitude)),
                wav_out, sample_rate, channels);
}

JNIEXPORT jlong JNICALL Java_com_zemtor_audio_VirtualAudioDeviceModule_nativeCreateWav(
    JNIEnv* env, jclass, jstring wav_in, jboolean loop, jstring wav_out) {
  if (!wav_in) return 0;
  std::unique_ptr<webrtc::AudioCapturer> capturer =
      webrtc::CreateWavFileCapturer(Utf8(env, wav_in), loop != JNI_FALSE);
  if (!capturer) return 0;
  const int rate = capturer->SamplingFrequency();
  const int channels = capturer->NumChannels();
  return Module(env, std::move(capturer), wav_out, rate, channels);
}

JNIEXPORT jlong JNICALL Java_com_zemtor_audio_VirtualAudioDeviceModule_nativeCreateSilence(
    JNIEnv* env, jclass, jint sample_rate, jint channels, jstring wav_out) {
  if (sample_rate <= 0 || channels <= 0) return 0;
  return Module(env, webrtc::CreateSilenceCapturer(sample_rate, channels), wav_out, sample_rate,
                channels);
}

JNIEXPORT void JNICALL Java_com_zemtor_audio_VirtualAudioDeviceModule_nativeRelease(JNIEnv*,
                                                                                   jclass,
                                                                                   jlong adm) {
  if (adm) webrtc::jni::JavaToNativePointer<webrtc::AudioDeviceModule>(adm)->Release();
}

JNIEXPORT jlong JNICALL Java_com_zemtor_BuiltinAudioCodecs_nativeCreateEncoderFactory(JNIEnv*,
                                                                                     jclass) {
  return webrtc::jni::NativeToJavaPointer(webrtc::CreateBuiltinAudioEncoderFactory().release());
}

JNIEXPORT jlong JNICALL Java_com_zemtor_BuiltinAudioCodecs_nativeCreateDecoderFactory(JNIEnv*,
                                                                                     jclass) {
  return webrtc::jni::NativeToJavaPointer(webrtc::CreateBuiltinAudioDecoderFactory().release());
}

JNIEXPORT void JNICALL Java_com_zemtor_BuiltinAudioCodecs_nativeReleaseEncoderFactory(
    JNIEnv*, jclass, jlong factory) {
  if (factory) webrtc::jni::JavaToNativePointer<webrtc::AudioEncoderFactory>(factory)->Release();
}

JNIEXPORT void JNICALL Java_com_zemtor_BuiltinAudioCodecs_nativeReleaseDecoderFactory(
    JNIEnv*, jclass, jlong factory) {
  if (factory) webrtc::jni::JavaToNativePointer<webrtc::AudioDecoderFactory>(factory)->Release();
}
