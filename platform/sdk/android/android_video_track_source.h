#ifndef SDK_ANDROID_ANDROID_VIDEO_TRACK_SOURCE_H_
#define SDK_ANDROID_ANDROID_VIDEO_TRACK_SOURCE_H_

#include <jni.h>

#include <cstdint>

#include "api/scoped_refptr.h"
#include "api/video/i420_buffer.h"
#include "media/base/adapted_video_track_source.h"
#include "rtc_base/thread.h"

namespace webrtc {
namespace jni {

// A capture source fed from Java: each pushed picture goes through the
// adapter (crop, scale, frame rate) to the sinks.
class AndroidVideoTrackSource : public rtc::AdaptedVideoTrackSource {
 public:
  AndroidVideoTrackSource(rtc::Thread* signaling_thread, JNIEnv* env, bool is_screencast,
                          bool align_timestamps);

  bool is_screencast() const override { return is_screencast_; }

  // `rotation` in degrees; the buffer is the source's from here on.
  void OnI420Frame(rtc::scoped_refptr<I420Buffer> buffer, int rotation, int64_t timestamp_ns);

  rtc::Thread* signaling_thread() const { return signaling_thread_; }

 private:
  rtc::Thread* const signaling_thread_;
  const bool is_screencast_;
  const bool align_timestamps_;
  int64_t last_timestamp_us_ = -1;
};

}  // namespace jni
}  // namespace webrtc

#endif  // SDK_ANDROID_ANDROID_VIDEO_TRACK_SOURCE_H_
