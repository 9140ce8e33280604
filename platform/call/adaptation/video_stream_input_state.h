#ifndef CALL_ADAPTATION_VIDEO_STREAM_INPUT_STATE_H_
#define CALL_ADAPTATION_VIDEO_STREAM_INPUT_STATE_H_

#include <optional>

#include "api/video/video_codec_type.h"
#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

// What adaptation knows about the frames entering the encoder.
struct VideoStreamInputState {
  // Adaptation needs a frame size and a frame rate to step from.
  bool HasInputFrameSizeAndFramesPerSecond() const {
    return has_input && frame_size_pixels.has_value();
  }

  bool has_input = false;
  std::optional<int> frame_size_pixels;
  int frames_per_second = 0;
  VideoCodecType codec_type = kVideoCodecGeneric;
  int min_pixels_per_frame = 320 * 180;
  // Pixels of the one active layer when only one is sent.
  std::optional<int> single_active_stream_pixels;
};

// Collects the input state from the encoder; read by the adapter. Thread
// safe.
class VideoStreamInputStateProvider {
 public:
  void OnHasInputChanged(bool has_input);
  void OnFrameSizeObserved(int frame_size_pixels);
  void OnFrameRateObserved(int frames_per_second);
  void OnEncoderSettingsChanged(VideoCodecType codec_type, int min_pixels_per_frame,
                                std::optional<int> single_active_stream_pixels);
  VideoStreamInputState InputState() const;

 private:
  mutable Mutex mutex_;
  VideoStreamInputState state_;
};

}  // namespace webrtc

#endif  // CALL_ADAPTATION_VIDEO_STREAM_INPUT_STATE_H_
