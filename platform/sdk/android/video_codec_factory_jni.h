#ifndef SDK_ANDROID_VIDEO_CODEC_FACTORY_JNI_H_
#define SDK_ANDROID_VIDEO_CODEC_FACTORY_JNI_H_

#include <jni.h>

#include <memory>

#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_factory.h"

namespace webrtc {
namespace jni {

// The native factory behind a Java com.zemtor.VideoEncoderFactory (or
// decoder factory), whose codecs are native ones; null gives null.
std::unique_ptr<VideoEncoderFactory> JavaToNativeVideoEncoderFactory(JNIEnv* env,
                                                                     jobject j_factory);
std::unique_ptr<VideoDecoderFactory> JavaToNativeVideoDecoderFactory(JNIEnv* env,
                                                                     jobject j_factory);

}  // namespace jni
}  // namespace webrtc

#endif  // SDK_ANDROID_VIDEO_CODEC_FACTORY_JNI_H_
