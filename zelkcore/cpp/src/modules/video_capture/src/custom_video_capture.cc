/*
 * Checks each pushed frame before the capture source that it owns converts and broadcasts it. The
 * track reaches the same source through source(), so sinks added to the track receive the pushed
 * frames.
 */
#include "modules/video_capture/src/custom_video_capture.h"

#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {

rtc::scoped_refptr<CustomVideoCapture> CustomVideoCapture::Create() {
  return new rtc::RefCountedObject<CustomVideoCapture>();
}

CustomVideoCapture::CustomVideoCapture()
    : webrtc::VideoTrackSource(/*remote=*/false), source_(std::make_unique<CustomCaptureSource>()) {}

CustomVideoCapture::~CustomVideoCapture() = default;

// The sign of length is tested before the cast to size_t, which would turn a negative value into a
// huge one. A 640x480 I420 picture needs 307200 + 2 * 76800 = 460800 bytes; a longer buffer is
// accepted.
int32_t CustomVideoCapture::PushVideoData(const uint8_t* data, int32_t length, int32_t width,
                                          int32_t height, webrtc::VideoType type,
                                          int32_t rotation, int64_t timestamp_ms) {
  if (!data) {
    RTC_LOG(LS_ERROR) << "data is nullptr";
    return -1;
  }
  // A buffer shorter than its picture would be read past its end.
  if (length <= 0 || width <= 0 || height <= 0 ||
      static_cast<size_t>(length) < webrtc::CalcBufferSize(type, width, height)) {
    RTC_LOG(LS_ERROR) << "size is invalid";
    return -1;
  }
  if (!source_) {
    RTC_LOG(LS_ERROR) << "source_ is nullptr";
    return -1;
  }
  return source_->DeliverCapturedFrame(data, length, width, height, type, rotation,
                                       timestamp_ms);
}

}  // namespace zelk
