#ifndef API_VIDEO_VIDEO_SINK_INTERFACE_H_
#define API_VIDEO_VIDEO_SINK_INTERFACE_H_

namespace rtc {

template <typename VideoFrameT>
class VideoSinkInterface {
 public:
  virtual ~VideoSinkInterface() = default;

  virtual void OnFrame(const VideoFrameT& frame) = 0;
  // A frame was dropped before it reached this sink.
  virtual void OnDiscardedFrame() {}
  // True for a local preview: it keeps seeing the camera while the sent
  // video is muted.
  virtual bool IsPreview() { return false; }
};

}  // namespace rtc

#endif  // API_VIDEO_VIDEO_SINK_INTERFACE_H_
