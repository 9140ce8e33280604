#include "platform/sdk/android/android_video_track_source.h"

#include <cstring>

#include "com_zemtor_VideoSource.h"
#include "rtc_base/ref_counted_object.h"
#include "api/jni/java_types.h"

namespace webrtc {
namespace jni {

AndroidVideoTrackSource::AndroidVideoTrackSource(rtc::Thread* signaling_thread, JNIEnv* /*env*/,
                                                 bool is_screencast, bool align_timestamps)
    : signaling_thread_(signaling_thread),
      is_screencast_(is_screencast),
      align_timestamps_(align_timestamps) {}

void AndroidVideoTrackSource::OnI420Frame(rtc::scoped_refptr<I420Buffer> buffer, int rotation,
                                          int64_t timestamp_ns) {
  int64_t time_us = timestamp_ns / 1000;
  // Aligned timestamps never go backwards, whatever the capturer's clock does.
  if (align_timestamps_ && time_us <= last_timestamp_us_) time_us = last_timestamp_us_ + 1;
  last_timestamp_us_ = time_us;
  int out_width, out_height, crop_width, crop_height, crop_x, crop_y;
  if (!AdaptFrame(buffer->width(), buffer->height(), time_us, rotation, &out_width, &out_height,
                  &crop_width, &crop_height, &crop_x, &crop_y)) {
    return;
  }
  rtc::scoped_refptr<VideoFrameBuffer> out = buffer;
  if (out_width != buffer->width() || out_height != buffer->height() || crop_x || crop_y) {
    out = buffer->CropAndScale(crop_x, crop_y, crop_width, crop_height, out_width, out_height);
  }
  VideoRotation video_rotation = kVideoRotation_0;
  if (rotation == 90) video_rotation = kVideoRotation_90;
  if (rotation == 180) video_rotation = kVideoRotation_180;
  if (rotation == 270) video_rotation = kVideoRotation_270;
  OnFrame(VideoFrame::Builder()
              .set_video_frame_buffer(out)
              .set_rotation(video_rotation)
              .set_timestamp_us(time_us)
              .build());
}

}  // namespace jni
}  // namespace webrtc

JNIEXPORT jboolean JNICALL Java_com_zemtor_VideoSource_nativePushI420(
    JNIEnv* env, jclass, jlong source, jbyteArray data, jint width, jint height, jint rotation,
    jlong timestamp_ns) {
  auto* track_source = static_cast<webrtc::jni::AndroidVideoTrackSource*>(
      webrtc::jni::JavaToNativePointer<webrtc::VideoTrackSourceInterface>(source));
  if (!track_source || !data || width <= 0 || height <= 0) return JNI_FALSE;
  const int64_t chroma_w = (width + 1) / 2, chroma_h = (height + 1) / 2;
  const int64_t needed = static_cast<int64_t>(width) * height + 2 * chroma_w * chroma_h;
  if (env->GetArrayLength(data) < needed) return JNI_FALSE;
  rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(width, height);
  std::vector<uint8_t> bytes = webrtc::jni::JavaToNativeByteArray(env, data);
  const uint8_t* y = bytes.data();
  const uint8_t* u = y + static_cast<int64_t>(width) * height;
  const uint8_t* v = u + chroma_w * chroma_h;
  for (int row = 0; row < height; ++row)
    memcpy(buffer->MutableDataY() + row * buffer->StrideY(), y + row * width, width);
  for (int row = 0; row < chroma_h; ++row) {
    memcpy(buffer->MutableDataU() + row * buffer->StrideU(), u + row * chroma_w, chroma_w);
    memcpy(buffer->MutableDataV() + row * buffer->StrideV(), v + row * chroma_w, chroma_w);
  }
  track_source->OnI420Frame(buffer, rotation, timestamp_ns);
  return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_com_zemtor_VideoSource_nativeReleaseSource(JNIEnv*, jclass,
                                                                       jlong source) {
  auto* track_source = static_cast<webrtc::jni::AndroidVideoTrackSource*>(
      webrtc::jni::JavaToNativePointer<webrtc::VideoTrackSourceInterface>(source));
  if (track_source) track_source->Release();
}
