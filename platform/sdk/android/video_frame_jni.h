#ifndef SDK_ANDROID_VIDEO_FRAME_JNI_H_
#define SDK_ANDROID_VIDEO_FRAME_JNI_H_

#include <jni.h>

#include "api/video/video_frame.h"

namespace webrtc {
namespace jni {

// A com.zemtor.VideoFrame lending the frame's I420 planes (converted when
// the buffer is of another kind); it holds a buffer reference until
// ReleaseJavaVideoFrame or its own release().
jobject NativeToJavaVideoFrame(JNIEnv* env, const VideoFrame& frame);
void ReleaseJavaVideoFrame(JNIEnv* env, jobject j_frame);

}  // namespace jni
}  // namespace webrtc

#endif  // SDK_ANDROID_VIDEO_FRAME_JNI_H_
