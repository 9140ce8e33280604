/*
 * Gathers what is observed about the encoder's input into one state under a mutex, and hands out
 * copies of it, so a reader works on a consistent snapshot.
 */
#include "call/adaptation/video_stream_input_state.h"

namespace webrtc {

void VideoStreamInputStateProvider::OnHasInputChanged(bool has_input) {
  MutexLock lock(&mutex_);
  state_.has_input = has_input;
}

void VideoStreamInputStateProvider::OnFrameSizeObserved(int frame_size_pixels) {
  MutexLock lock(&mutex_);
  // A size of zero or less is ignored and the last good one stays; the rate below is stored as
  // given.
  if (frame_size_pixels > 0) state_.frame_size_pixels = frame_size_pixels;
}

void VideoStreamInputStateProvider::OnFrameRateObserved(int frames_per_second) {
  MutexLock lock(&mutex_);
  state_.frames_per_second = frames_per_second;
}

void VideoStreamInputStateProvider::OnEncoderSettingsChanged(
    VideoCodecType codec_type, int min_pixels_per_frame,
    std::optional<int> single_active_stream_pixels) {
  MutexLock lock(&mutex_);
  state_.codec_type = codec_type;
  state_.min_pixels_per_frame = min_pixels_per_frame;
  state_.single_active_stream_pixels = single_active_stream_pixels;
}

VideoStreamInputState VideoStreamInputStateProvider::InputState() const {
  MutexLock lock(&mutex_);
  return state_;
}

}  // namespace webrtc
