#ifndef PC_VIDEO_TRACK_SOURCE_H_
#define PC_VIDEO_TRACK_SOURCE_H_

#include <cstdint>

#include "api/video/video_frame.h"
#include "api/video/video_source_interface.h"
#include "api/video/video_track_source_interface.h"

namespace webrtc {

// A track source over a plain video source that a subclass names: sinks are
// added to and removed from that source. It adapts nothing; frames go out
// as the source makes them.
class VideoTrackSource : public VideoTrackSourceInterface {
 public:
  explicit VideoTrackSource(bool remote);

  SourceState state() const override { return kLive; }
  bool remote() const override { return remote_; }
  bool is_screencast() const override { return false; }

  void AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* sink,
                       const rtc::VideoSinkWants& wants) override;
  void RemoveSink(rtc::VideoSinkInterface<VideoFrame>* sink) override;

  // No adapter: the target format and the preprocessor are not applied here.
  void SetTargetFormat(int32_t width, int32_t height, int32_t fps,
                       int32_t orientation_mode) override;
  void SetVideoProcessor(bool is_screen, VideoFramePreprocessor* processor) override;

 protected:
  ~VideoTrackSource() override = default;
  // May be null (then sinks are ignored).
  virtual rtc::VideoSourceInterface<VideoFrame>* source() = 0;

 private:
  const bool remote_;
};

}  // namespace webrtc

#endif  // PC_VIDEO_TRACK_SOURCE_H_
