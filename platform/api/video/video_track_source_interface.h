#ifndef API_VIDEO_VIDEO_TRACK_SOURCE_INTERFACE_H_
#define API_VIDEO_VIDEO_TRACK_SOURCE_INTERFACE_H_

#include <cstdint>

#include "api/video/video_frame.h"
#include "api/video/video_frame_preprocessor.h"
#include "api/video/video_source_interface.h"
#include "rtc_base/ref_count.h"

namespace webrtc {

// A local video source behind a track (camera, screen, media file or
// custom capture).
class VideoTrackSourceInterface : public rtc::RefCountInterface,
                                  public rtc::VideoSourceInterface<VideoFrame> {
 public:
  enum SourceState { kInitializing, kLive, kEnded, kMuted };

  virtual SourceState state() const = 0;
  virtual bool remote() const = 0;
  virtual bool is_screencast() const = 0;

  // Asks for frames of exactly width x height (0 and 0: no size target) at
  // most `fps` frames a second. Orientation mode 0 matches the target to
  // the input's orientation; other modes follow the frame's rotation.
  virtual void SetTargetFormat(int32_t width, int32_t height, int32_t fps,
                               int32_t orientation_mode) = 0;
  // Attaches the engine's preprocessor to every frame of this source;
  // (false, nullptr) detaches it.
  virtual void SetVideoProcessor(bool is_screen, VideoFramePreprocessor* processor) = 0;

 protected:
  ~VideoTrackSourceInterface() override = default;
};

}  // namespace webrtc

#endif  // API_VIDEO_VIDEO_TRACK_SOURCE_INTERFACE_H_
