#ifndef MODULES_VIDEO_CAPTURE_SRC_CUSTOM_CAPTURE_SOURCE_H_
#define MODULES_VIDEO_CAPTURE_SRC_CUSTOM_CAPTURE_SOURCE_H_

#include <cstdint>

#include "api/video/video_frame.h"
#include "api/video/video_source_interface.h"
#include "common_video/libyuv/webrtc_libyuv.h"
#include "media/base/video_broadcaster.h"

namespace zelk {

// Turns frames the application pushes into upright I420 frames and hands
// them to its sinks.
class CustomCaptureSource : public rtc::VideoSourceInterface<webrtc::VideoFrame> {
 public:
  CustomCaptureSource();
  ~CustomCaptureSource() override;

  void AddOrUpdateSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink,
                       const rtc::VideoSinkWants& wants) override;
  void RemoveSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) override;

  // `length` bytes of a `width` x `height` picture in `type`, turned by
  // `rotation` degrees clockwise; `timestamp_ms` 0 stamps it now. The caller
  // has checked that `length` covers the picture. 0, or -1 when libyuv
  // refuses the conversion.
  int32_t DeliverCapturedFrame(const uint8_t* data, int32_t length, int32_t width,
                               int32_t height, webrtc::VideoType type, int32_t rotation,
                               int64_t timestamp_ms);

 private:
  rtc::VideoBroadcaster broadcaster_;
};

}  // namespace zelk

#endif  // MODULES_VIDEO_CAPTURE_SRC_CUSTOM_CAPTURE_SOURCE_H_
