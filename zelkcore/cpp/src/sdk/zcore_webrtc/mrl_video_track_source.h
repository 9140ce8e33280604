#ifndef SDK_ZCORE_WEBRTC_MRL_VIDEO_TRACK_SOURCE_H_
#define SDK_ZCORE_WEBRTC_MRL_VIDEO_TRACK_SOURCE_H_

#include "api/scoped_refptr.h"
#include "api/video/video_track_source_interface.h"

namespace zelk {

// The stand-in source of a local video track made before the real one is
// set: it accepts and removes sinks and delivers no frame.
class MrlVideoTrackSource : public webrtc::VideoTrackSourceInterface {
 public:
  static rtc::scoped_refptr<MrlVideoTrackSource> Create();

  SourceState state() const override { return kLive; }
  bool remote() const override { return false; }
  bool is_screencast() const override { return false; }
  void SetTargetFormat(int32_t, int32_t, int32_t, int32_t) override {}
  void SetVideoProcessor(bool, webrtc::VideoFramePreprocessor*) override {}
  void AddOrUpdateSink(rtc::VideoSinkInterface<webrtc::VideoFrame>*,
                       const rtc::VideoSinkWants&) override {}
  void RemoveSink(rtc::VideoSinkInterface<webrtc::VideoFrame>*) override {}

 protected:
  MrlVideoTrackSource() = default;
  ~MrlVideoTrackSource() override = default;
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_VIDEO_TRACK_SOURCE_H_
