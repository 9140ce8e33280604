#ifndef MODULES_VIDEO_CAPTURE_SRC_CUSTOM_VIDEO_CAPTURE_H_
#define MODULES_VIDEO_CAPTURE_SRC_CUSTOM_VIDEO_CAPTURE_H_

#include <cstdint>
#include <memory>

#include "api/scoped_refptr.h"
#include "common_video/libyuv/webrtc_libyuv.h"
#include "modules/video_capture/src/custom_capture_source.h"
#include "pc/video_track_source.h"

namespace zelk {

// The track source of a stream fed by the application's own frames.
class CustomVideoCapture : public webrtc::VideoTrackSource {
 public:
  static rtc::scoped_refptr<CustomVideoCapture> Create();

  // Checks the frame and hands it on. 0, or -1 for no data, a size that is
  // not positive or a buffer shorter than the picture it describes.
  int32_t PushVideoData(const uint8_t* data, int32_t length, int32_t width, int32_t height,
                        webrtc::VideoType type, int32_t rotation, int64_t timestamp_ms);

 protected:
  CustomVideoCapture();
  ~CustomVideoCapture() override;
  rtc::VideoSourceInterface<webrtc::VideoFrame>* source() override { return source_.get(); }

 private:
  std::unique_ptr<CustomCaptureSource> source_;
};

}  // namespace zelk

#endif  // MODULES_VIDEO_CAPTURE_SRC_CUSTOM_VIDEO_CAPTURE_H_
