#include "media/base/video_adapter.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "rtc_base/logging.h"

namespace cricket {
namespace {

// Widest output side; larger requests are scaled down keeping the aspect.
constexpr int kMaxOutputSide = 1920;
constexpr int kMaxOutputShortSide = 1080;
constexpr float kWideAspect = 1.7777778f;
// A frame may come this much of an interval early and still be kept, so
// capture jitter does not halve the rate.
constexpr int kEarlyFrameToleranceDivisor = 4;
// Drops are logged once per this many.
constexpr int kDropLogInterval = 90;
constexpr int kMaxScaleSteps = 30;

int RoundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }
int RoundDown(int value, int multiple) { return value / multiple * multiple; }

}  // namespace

VideoAdapter::VideoAdapter() : VideoAdapter(1) {}

VideoAdapter::VideoAdapter(int source_resolution_alignment)
    : source_resolution_alignment_(std::max(1, source_resolution_alignment)),
      resolution_alignment_(source_resolution_alignment_),
      resolution_request_target_pixel_count_(std::numeric_limits<int>::max()),
      resolution_request_max_pixel_count_(std::numeric_limits<int>::max()),
      max_framerate_request_(std::numeric_limits<int>::max()) {}

VideoAdapter::~VideoAdapter() = default;

// Steps down by 3/4 and 2/3 in turn (1, 3/4, 1/2, 3/8, 1/4, ...), keeping
// the step closest to the target that does not exceed the maximum.
VideoAdapter::Fraction VideoAdapter::FindScale(int input_width, int input_height,
                                               int target_pixels, int max_pixels) {
  const int64_t input_pixels = static_cast<int64_t>(input_width) * input_height;
  if (target_pixels >= input_pixels && max_pixels >= input_pixels) return {1, 1};
  Fraction current{1, 1};
  Fraction best{1, 1};
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  bool found = false;
  for (int step = 0; step < kMaxScaleSteps; ++step) {
    const int64_t pixels =
        input_pixels * current.numerator * current.numerator /
        (static_cast<int64_t>(current.denominator) * current.denominator);
    if (pixels <= max_pixels) {
      const int64_t distance = std::llabs(static_cast<int64_t>(target_pixels) - pixels);
      if (distance < best_distance) {
        best_distance = distance;
        best = current;
        found = true;
      }
    }
    if (pixels < target_pixels && found) break;
    if (current.numerator == 1) {
      current = {3, current.denominator * 4};  // x 3/4
    } else {
      current = {1, current.denominator / 2};  // 3/d x 2/3 = 1/(d/2)
    }
    if (current.denominator > (1 << 20)) break;
  }
  return found ? best : current;
}

bool VideoAdapter::KeepFrame(int64_t in_timestamp_ns) {
  const int fps = std::min(max_framerate_request_, max_fps_.value_or(std::numeric_limits<int>::max()));
  if (fps <= 0) return false;
  if (fps == std::numeric_limits<int>::max()) return true;
  const int64_t interval_ns = 1000000000LL / fps;
  if (next_frame_timestamp_ns_ &&
      in_timestamp_ns < *next_frame_timestamp_ns_ - interval_ns / kEarlyFrameToleranceDivisor) {
    return false;
  }
  if (!next_frame_timestamp_ns_ || in_timestamp_ns - *next_frame_timestamp_ns_ > interval_ns) {
    // First frame or a long gap: restart the grid at this frame.
    next_frame_timestamp_ns_ = in_timestamp_ns + interval_ns;
  } else {
    *next_frame_timestamp_ns_ += interval_ns;
  }
  return true;
}

bool VideoAdapter::AdaptFrameResolution(int in_width, int in_height, int64_t in_timestamp_ns,
                                        int* cropped_width, int* cropped_height, int* out_width,
                                        int* out_height, bool rotated) {
  webrtc::MutexLock lock(&mutex_);
  ++frames_in_;
  const int max_pixel_count = resolution_request_max_pixel_count_;
  const int target_pixel_count = std::min(resolution_request_target_pixel_count_, max_pixel_count);

  if (in_width <= 0 || in_height <= 0 || max_pixel_count < 1 || !KeepFrame(in_timestamp_ns)) {
    if ((frames_in_ - frames_out_) % kDropLogInterval == 0) {
      RTC_LOG(LS_INFO) << "VAdapt Drop Frame: scaled " << frames_scaled_ << " / out "
                       << frames_out_ << " / in " << frames_in_ << " Changes: "
                       << adaption_changes_ << " Input: " << in_width << "x" << in_height
                       << " timestamp: " << in_timestamp_ns << " Output fps: "
                       << max_framerate_request_ << "/" << max_fps_.value_or(-1)
                       << " alignment: " << resolution_alignment_;
    }
    return false;
  }

  // First crop: the requested size, oriented to the frame.
  int crop_width = in_width;
  int crop_height = in_height;
  if (target_width_ && target_height_) {
    // Mode 0 follows the input's orientation; the others the rotation flag.
    const bool stored_order = orientation_mode_ == 0 ? in_width > in_height : !rotated;
    crop_width = stored_order ? *target_width_ : *target_height_;
    crop_height = stored_order ? *target_height_ : *target_width_;
  }

  const Fraction scale = FindScale(crop_width, crop_height, target_pixel_count, max_pixel_count);
  const int multiple = scale.denominator * resolution_alignment_;
  int scaled_crop_width = RoundUp(crop_width, multiple);
  if (scaled_crop_width > crop_width) scaled_crop_width = RoundDown(crop_width, multiple);
  int scaled_crop_height = RoundUp(crop_height, multiple);
  if (scaled_crop_height > crop_height) scaled_crop_height = RoundDown(crop_height, multiple);
  if (scaled_crop_width <= 0 || scaled_crop_height <= 0) {
    scaled_crop_width = crop_width;
    scaled_crop_height = crop_height;
  }
  int width = scaled_crop_width / scale.denominator * scale.numerator;
  int height = scaled_crop_height / scale.denominator * scale.numerator;

  if (width > kMaxOutputSide || height > kMaxOutputSide) {
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    if (aspect > kWideAspect) {
      width = kMaxOutputSide;
      height = static_cast<int>(kMaxOutputSide / aspect);
    } else {
      height = kMaxOutputShortSide;
      width = static_cast<int>(aspect * kMaxOutputShortSide);
    }
    width = RoundDown(width, resolution_alignment_);
    height = RoundDown(height, resolution_alignment_);
  }
  if (width <= 0 || height <= 0) return false;

  // Final crop: the largest part of the input with the output's aspect.
  int final_crop_width = std::min<int64_t>(in_width, static_cast<int64_t>(in_height) * width / height);
  int final_crop_height =
      std::min<int64_t>(in_height, static_cast<int64_t>(in_width) * height / width);
  final_crop_width = std::max(RoundDown(final_crop_width, resolution_alignment_), std::min(in_width, resolution_alignment_));
  final_crop_height = std::max(RoundDown(final_crop_height, resolution_alignment_), std::min(in_height, resolution_alignment_));

  *cropped_width = final_crop_width;
  *cropped_height = final_crop_height;
  *out_width = width;
  *out_height = height;

  ++frames_out_;
  if (scale.numerator != scale.denominator) ++frames_scaled_;
  if (previous_width_ && (previous_width_ != width || previous_height_ != height)) {
    ++adaption_changes_;
    RTC_LOG(LS_INFO) << "Frame size changed: scaled " << frames_scaled_ << " / out "
                     << frames_out_ << " / in " << frames_in_ << " Changes: "
                     << adaption_changes_ << " Input: " << in_width << "x" << in_height
                     << " Scale: " << scale.numerator << "/" << scale.denominator
                     << " Output: " << width << "x" << height << " fps: "
                     << max_framerate_request_ << "/" << max_fps_.value_or(-1)
                     << " alignment: " << resolution_alignment_;
  }
  previous_width_ = width;
  previous_height_ = height;
  return true;
}

void VideoAdapter::OnOutputFormatRequest(int width, int height, int fps, int orientation_mode) {
  webrtc::MutexLock lock(&mutex_);
  if (width > 0 && height > 0) {
    int w = width;
    int h = height;
    if (orientation_mode == 0 || orientation_mode == 2) {
      w = std::max(width, height);
      h = std::min(width, height);
    } else if (orientation_mode == 1) {
      w = std::min(width, height);
      h = std::max(width, height);
    }
    const int a = resolution_alignment_;
    const float ratio = static_cast<float>(w) / static_cast<float>(h);
    int aligned_w = RoundUp(w, a);
    int aligned_h = RoundUp(h, a);
    const float aligned_ratio = static_cast<float>(aligned_w) / static_cast<float>(aligned_h);
    if (aligned_ratio < ratio) {
      aligned_w = a * static_cast<int>(ratio * aligned_h / a + 0.5f);
    } else if (aligned_ratio > ratio) {
      aligned_h = a * static_cast<int>((aligned_w / ratio) / a + 0.5f);
    }
    target_width_ = aligned_w;
    target_height_ = aligned_h;
  } else {
    target_width_.reset();
    target_height_.reset();
  }
  max_fps_ = fps;
  orientation_mode_ = orientation_mode;
  next_frame_timestamp_ns_.reset();
  RTC_LOG(LS_INFO) << "target_width: " << target_width_.value_or(0)
                   << ", target_height_: " << target_height_.value_or(0)
                   << ", target_fps: " << fps << ", orientation_mode: " << orientation_mode;
}

void VideoAdapter::OnSinkWants(const rtc::VideoSinkWants& sink_wants) {
  webrtc::MutexLock lock(&mutex_);
  resolution_request_max_pixel_count_ = sink_wants.max_pixel_count;
  resolution_request_target_pixel_count_ =
      sink_wants.target_pixel_count.value_or(resolution_request_max_pixel_count_);
  max_framerate_request_ = sink_wants.max_framerate_fps;
  resolution_alignment_ =
      std::lcm(source_resolution_alignment_, std::max(1, sink_wants.resolution_alignment));
}

int VideoAdapter::GetTargetPixels() const {
  webrtc::MutexLock lock(&mutex_);
  return resolution_request_target_pixel_count_;
}

float VideoAdapter::GetMaxFramerate() const {
  webrtc::MutexLock lock(&mutex_);
  const int fps = std::min(max_framerate_request_, max_fps_.value_or(std::numeric_limits<int>::max()));
  return fps == std::numeric_limits<int>::max() ? std::numeric_limits<float>::infinity()
                                                : static_cast<float>(fps);
}

}  // namespace cricket
