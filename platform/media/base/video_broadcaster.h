#ifndef MEDIA_BASE_VIDEO_BROADCASTER_H_
#define MEDIA_BASE_VIDEO_BROADCASTER_H_

#include "api/scoped_refptr.h"
#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "api/video/video_frame_preprocessor.h"
#include "media/base/video_source_base.h"
#include "rtc_base/synchronization/mutex.h"

namespace rtc {

// Hands each frame of one source to all its sinks, each as it wants it:
// a muted (black-frames) sink gets the preprocessor's mute image or black,
// a preview sink always gets the live picture. Thread safe; sinks are
// called under the broadcaster's lock, on the delivering thread.
class VideoBroadcaster : public VideoSourceBase, public VideoSinkInterface<webrtc::VideoFrame> {
 public:
  VideoBroadcaster();
  ~VideoBroadcaster() override;

  void AddOrUpdateSink(VideoSinkInterface<webrtc::VideoFrame>* sink,
                       const VideoSinkWants& wants) override;
  void RemoveSink(VideoSinkInterface<webrtc::VideoFrame>* sink) override;

  // True when some sink wants frames.
  bool frame_wanted() const;
  // The combination of every sink's wants.
  VideoSinkWants wants() const;

  void OnFrame(const webrtc::VideoFrame& frame) override;
  void OnDiscardedFrame() override;

  // Not owned; stays until set again.
  void SetVideoFramePreprocessor(bool sub_stream, webrtc::VideoFramePreprocessor* preprocessor);

 private:
  void UpdateWants();
  const rtc::scoped_refptr<webrtc::VideoFrameBuffer>& GetBlackFrameBuffer(int width, int height);

  mutable webrtc::Mutex lock_;
  VideoSinkWants current_wants_;
  rtc::scoped_refptr<webrtc::VideoFrameBuffer> black_frame_buffer_;
  bool previous_frame_sent_to_all_sinks_ = true;
  webrtc::VideoFramePreprocessor* preprocessor_ = nullptr;
  bool sub_stream_ = false;
};

}  // namespace rtc

#endif  // MEDIA_BASE_VIDEO_BROADCASTER_H_
