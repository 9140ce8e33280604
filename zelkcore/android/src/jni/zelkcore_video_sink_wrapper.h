#ifndef ZELKCORE_ANDROID_JNI_ZELKCORE_VIDEO_SINK_WRAPPER_H_
#define ZELKCORE_ANDROID_JNI_ZELKCORE_VIDEO_SINK_WRAPPER_H_

#include <jni.h>

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "java_object_ref.h"

namespace zelk {
namespace jni {

// A native sink over a Java com.zemtor.VideoSink.
class ZELKCoreVideoSinkWrapper : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  ZELKCoreVideoSinkWrapper(JNIEnv* env, jobject sink);
  void OnFrame(const webrtc::VideoFrame& frame) override;
  // The Java sink's isPreview, asked for each frame.
  bool IsPreview() override;

 private:
  const JavaObjectRef sink_;
};

}  // namespace jni
}  // namespace zelk

#endif  // ZELKCORE_ANDROID_JNI_ZELKCORE_VIDEO_SINK_WRAPPER_H_
