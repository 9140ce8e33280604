#ifndef MEDIA_BASE_VIDEO_ADAPTER_H_
#define MEDIA_BASE_VIDEO_ADAPTER_H_

#include <cstdint>
#include <optional>

#include "api/video/video_source_interface.h"
#include "rtc_base/synchronization/mutex.h"

namespace cricket {

// Decides per captured frame whether to keep it, and at what crop and
// output size, from the sinks' wants (pixel and frame-rate limits) and the
// output format the application asked for. Thread safe.
class VideoAdapter {
 public:
  VideoAdapter();
  // Every output side is a multiple of `source_resolution_alignment`.
  explicit VideoAdapter(int source_resolution_alignment);
  VideoAdapter(const VideoAdapter&) = delete;
  VideoAdapter& operator=(const VideoAdapter&) = delete;
  virtual ~VideoAdapter();

  // False: drop this frame. Otherwise the frame is cropped (centred) to
  // cropped_width x cropped_height and scaled to out_width x out_height.
  // `rotated` says the frame will be turned by 90 or 270 degrees.
  bool AdaptFrameResolution(int in_width, int in_height, int64_t in_timestamp_ns,
                            int* cropped_width, int* cropped_height, int* out_width,
                            int* out_height, bool rotated = false);

  // Exact output size and frame rate; width or height <= 0 clears the size.
  // Orientation mode 0 or 2: width is the larger side; 1: the smaller;
  // others: as given.
  void OnOutputFormatRequest(int width, int height, int fps, int orientation_mode);

  void OnSinkWants(const rtc::VideoSinkWants& sink_wants);

  int GetTargetPixels() const;
  float GetMaxFramerate() const;

 private:
  struct Fraction {
    int numerator;
    int denominator;
  };
  static Fraction FindScale(int input_width, int input_height, int target_pixels,
                            int max_pixels);
  bool KeepFrame(int64_t in_timestamp_ns);

  const int source_resolution_alignment_;

  mutable webrtc::Mutex mutex_;
  int resolution_alignment_;
  int frames_in_ = 0;
  int frames_out_ = 0;
  int frames_scaled_ = 0;
  int adaption_changes_ = 0;
  int previous_width_ = 0;
  int previous_height_ = 0;
  std::optional<int> target_width_;
  std::optional<int> target_height_;
  std::optional<int> max_fps_;
  int orientation_mode_ = 0;
  int resolution_request_target_pixel_count_;
  int resolution_request_max_pixel_count_;
  int max_framerate_request_;
  std::optional<int64_t> next_frame_timestamp_ns_;
};

}  // namespace cricket

#endif  // MEDIA_BASE_VIDEO_ADAPTER_H_
