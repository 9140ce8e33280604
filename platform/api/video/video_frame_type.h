#ifndef API_VIDEO_VIDEO_FRAME_TYPE_H_
#define API_VIDEO_VIDEO_FRAME_TYPE_H_

namespace webrtc {

enum class VideoFrameType {
  kEmptyFrame = 0,
  kVideoFrameKey = 3,
  kVideoFrameDelta = 4,
};

}  // namespace webrtc

#endif  // API_VIDEO_VIDEO_FRAME_TYPE_H_
