#ifndef MEDIA_BASE_ADAPTED_VIDEO_TRACK_SOURCE_H_
#define MEDIA_BASE_ADAPTED_VIDEO_TRACK_SOURCE_H_

#include <cstdint>
#include <optional>

#include "api/video/video_frame.h"
#include "api/video/video_track_source_interface.h"
#include "media/base/video_adapter.h"
#include "media/base/video_broadcaster.h"
#include "rtc_base/synchronization/mutex.h"

namespace rtc {

// Base of local capture sources: fans frames out through a broadcaster and
// lets the adapter decide crop, scale and frame rate. A subclass calls
// AdaptFrame for each captured frame, crops and scales as told, then
// OnFrame.
class AdaptedVideoTrackSource : public webrtc::VideoTrackSourceInterface {
 public:
  struct Stats {
    int input_width = 0;
    int input_height = 0;
  };

  // Source state and kind; a subclass may refine them.
  SourceState state() const override { return kLive; }
  bool remote() const override { return false; }
  bool is_screencast() const override { return false; }

  void AddOrUpdateSink(VideoSinkInterface<webrtc::VideoFrame>* sink,
                       const VideoSinkWants& wants) override;
  void RemoveSink(VideoSinkInterface<webrtc::VideoFrame>* sink) override;

  void SetTargetFormat(int32_t width, int32_t height, int32_t fps,
                       int32_t orientation_mode) override;
  void SetVideoProcessor(bool is_screen, webrtc::VideoFramePreprocessor* processor) override;

  virtual void OnOutputFormatRequest(int32_t width, int32_t height, int32_t fps,
                                     int32_t orientation_mode);
  virtual void SetVideoFramePreprocessor(bool sub_stream,
                                         webrtc::VideoFramePreprocessor* preprocessor);

  bool GetStats(Stats* stats);

 protected:
  AdaptedVideoTrackSource();
  explicit AdaptedVideoTrackSource(int required_alignment);
  ~AdaptedVideoTrackSource() override;

  // Delivers a frame; turns it upright first when a sink cannot rotate.
  void OnFrame(const webrtc::VideoFrame& frame);
  // False: drop the frame. Otherwise crop (crop_x, crop_y, crop_width,
  // crop_height) and scale to out_width x out_height.
  bool AdaptFrame(int width, int height, int64_t time_us, int rotation, int* out_width,
                  int* out_height, int* crop_width, int* crop_height, int* crop_x,
                  int* crop_y);

  bool apply_rotation();
  cricket::VideoAdapter* video_adapter() { return &video_adapter_; }

 private:
  void OnSinkWantsChanged(const VideoSinkWants& wants);

  cricket::VideoAdapter video_adapter_;
  VideoBroadcaster broadcaster_;
  webrtc::Mutex stats_mutex_;
  std::optional<Stats> stats_;
};

}  // namespace rtc

#endif  // MEDIA_BASE_ADAPTED_VIDEO_TRACK_SOURCE_H_
