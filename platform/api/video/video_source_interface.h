#ifndef API_VIDEO_VIDEO_SOURCE_INTERFACE_H_
#define API_VIDEO_VIDEO_SOURCE_INTERFACE_H_

#include <limits>
#include <optional>

#include "api/video/video_sink_interface.h"

namespace rtc {

// What a sink asks of the frames it gets; a source serves the most
// restrictive combination of all its sinks.
struct VideoSinkWants {
  VideoSinkWants();
  VideoSinkWants(const VideoSinkWants&);
  VideoSinkWants& operator=(const VideoSinkWants&);
  ~VideoSinkWants();

  // The sink cannot show rotated frames; the source turns them.
  bool rotation_applied = false;
  // The sink wants black frames instead of content (a disabled track).
  bool black_frames = false;
  int max_pixel_count = std::numeric_limits<int>::max();
  std::optional<int> target_pixel_count;
  int max_framerate_fps = std::numeric_limits<int>::max();
  // Frame sides must be a multiple of this.
  int resolution_alignment = 1;
};

template <typename VideoFrameT>
class VideoSourceInterface {
 public:
  virtual ~VideoSourceInterface() = default;

  virtual void AddOrUpdateSink(VideoSinkInterface<VideoFrameT>* sink,
                               const VideoSinkWants& wants) = 0;
  // After this returns the sink gets no more frames.
  virtual void RemoveSink(VideoSinkInterface<VideoFrameT>* sink) = 0;
};

}  // namespace rtc

#endif  // API_VIDEO_VIDEO_SOURCE_INTERFACE_H_
