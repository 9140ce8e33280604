#ifndef API_VIDEO_VIDEO_TRACK_SOURCE_PROXY_H_
#define API_VIDEO_VIDEO_TRACK_SOURCE_PROXY_H_

#include "api/scoped_refptr.h"
#include "api/video/video_track_source_interface.h"
#include "rtc_base/thread.h"

namespace webrtc {

// Hands a track source to code on other threads: the state queries run on
// the signalling thread and everything that touches frames (sinks, target
// format, preprocessor) on the worker thread, each as a blocking call. A
// call made on the right thread runs directly.
class VideoTrackSourceProxy : public VideoTrackSourceInterface {
 public:
  static rtc::scoped_refptr<VideoTrackSourceInterface> Create(
      rtc::Thread* signaling_thread, rtc::Thread* worker_thread,
      rtc::scoped_refptr<VideoTrackSourceInterface> source);

  SourceState state() const override;
  bool remote() const override;
  bool is_screencast() const override;
  void AddOrUpdateSink(rtc::VideoSinkInterface<VideoFrame>* sink,
                       const rtc::VideoSinkWants& wants) override;
  void RemoveSink(rtc::VideoSinkInterface<VideoFrame>* sink) override;
  void SetTargetFormat(int32_t width, int32_t height, int32_t fps,
                       int32_t orientation_mode) override;
  void SetVideoProcessor(bool is_screen, VideoFramePreprocessor* processor) override;

 protected:
  VideoTrackSourceProxy(rtc::Thread* signaling_thread, rtc::Thread* worker_thread,
                        rtc::scoped_refptr<VideoTrackSourceInterface> source);
  ~VideoTrackSourceProxy() override;

 private:
  template <typename F>
  auto OnThread(rtc::Thread* thread, F&& f) const;

  rtc::Thread* const signaling_thread_;
  rtc::Thread* const worker_thread_;
  const rtc::scoped_refptr<VideoTrackSourceInterface> source_;
};

}  // namespace webrtc

#endif  // API_VIDEO_VIDEO_TRACK_SOURCE_PROXY_H_
