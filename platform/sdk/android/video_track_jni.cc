// The sink half of com.zemtor.VideoTrack; nativeWrapSink is the bindings'
// own sink wrapper.
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "com_zemtor_VideoTrack.h"
#include "api/jni/java_types.h"

JNIEXPORT void JNICALL Java_com_zemtor_VideoTrack_nativeFreeSink(JNIEnv*, jclass, jlong sink) {
  delete webrtc::jni::JavaToNativePointer<rtc::VideoSinkInterface<webrtc::VideoFrame>>(sink);
}
