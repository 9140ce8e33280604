#ifndef API_VIDEO_VIDEO_FRAME_PREPROCESSOR_H_
#define API_VIDEO_VIDEO_FRAME_PREPROCESSOR_H_

#include <cstdint>

#include "api/scoped_refptr.h"
#include "api/video/video_frame.h"
#include "api/video/video_frame_buffer.h"

namespace webrtc {

// The hook a local source's broadcaster calls on every outgoing frame: the
// engine's preprocessor draws watermarks and supplies the mute image. The
// broadcaster does not own it.
class VideoFramePreprocessor {
 public:
  virtual ~VideoFramePreprocessor() = default;

  // May replace the frame's buffer.
  virtual void ApplyWaterMark(bool sub_stream, bool is_preview, VideoFrame* frame) = 0;
  // The mute picture at width x height for time `timestamp_ns`. Null with
  // *has_image false: no mute image is set. Null with *skip true: this
  // frame is not sent at all (the mute image runs at a lower rate).
  virtual rtc::scoped_refptr<I420BufferInterface> GetMuteImageFrame(int width, int height,
                                                                    int64_t timestamp_ns,
                                                                    bool* has_image,
                                                                    bool* skip) = 0;
};

}  // namespace webrtc

#endif  // API_VIDEO_VIDEO_FRAME_PREPROCESSOR_H_
