/*
 * Holds the limits on frame size and frame rate as a plain value that is copied, compared and
 * printed. The adapter starts from a copy of its current restrictions, changes the limits a step
 * touches and later stores the result whole, so untouched limits carry over.
 */
#ifndef CALL_ADAPTATION_VIDEO_SOURCE_RESTRICTIONS_H_
#define CALL_ADAPTATION_VIDEO_SOURCE_RESTRICTIONS_H_

#include <cstddef>
#include <optional>
#include <string>

namespace webrtc {

// Limits adaptation puts on what the source delivers. Unset is unlimited.
class VideoSourceRestrictions {
 public:
  VideoSourceRestrictions() = default;
  VideoSourceRestrictions(std::optional<size_t> max_pixels_per_frame,
                          std::optional<size_t> target_pixels_per_frame,
                          std::optional<double> max_frame_rate)
      : max_pixels_per_frame_(max_pixels_per_frame),
        target_pixels_per_frame_(target_pixels_per_frame),
        max_frame_rate_(max_frame_rate) {}

  // Compares the target as well, so two values can differ here while neither
  // DidRestrictionsIncrease nor DidRestrictionsDecrease is true.
  bool operator==(const VideoSourceRestrictions& o) const {
    return max_pixels_per_frame_ == o.max_pixels_per_frame_ &&
           target_pixels_per_frame_ == o.target_pixels_per_frame_ &&
           max_frame_rate_ == o.max_frame_rate_;
  }
  bool operator!=(const VideoSourceRestrictions& o) const { return !(*this == o); }
  std::string ToString() const;

  const std::optional<size_t>& max_pixels_per_frame() const { return max_pixels_per_frame_; }
  const std::optional<size_t>& target_pixels_per_frame() const { return target_pixels_per_frame_; }
  const std::optional<double>& max_frame_rate() const { return max_frame_rate_; }

  void set_max_pixels_per_frame(std::optional<size_t> v) { max_pixels_per_frame_ = v; }
  void set_target_pixels_per_frame(std::optional<size_t> v) { target_pixels_per_frame_ = v; }
  void set_max_frame_rate(std::optional<double> v) { max_frame_rate_ = v; }

 private:
  std::optional<size_t> max_pixels_per_frame_;
  // The size to aim for, as opposed to the most that is allowed. The adapter sets it when it
  // raises the resolution part of the way, with the maximum at 12/5 of it, and clears it on a
  // resolution step down or when the cap is lifted.
  std::optional<size_t> target_pixels_per_frame_;
  std::optional<double> max_frame_rate_;
};

// Whether `after` lets more (or fewer) pixels or frames through than `before`.
bool DidRestrictionsIncrease(const VideoSourceRestrictions& before,
                             const VideoSourceRestrictions& after);
bool DidRestrictionsDecrease(const VideoSourceRestrictions& before,
                             const VideoSourceRestrictions& after);

}  // namespace webrtc

#endif  // CALL_ADAPTATION_VIDEO_SOURCE_RESTRICTIONS_H_
