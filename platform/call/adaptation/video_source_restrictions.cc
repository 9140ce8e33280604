/*
 * Prints restrictions and compares two sets of them, reading an unset limit as larger than a set
 * one.
 */
#include "call/adaptation/video_source_restrictions.h"

#include <limits>
#include <sstream>

namespace webrtc {
namespace {

// Maps unset to the largest size_t, so going from a cap of 921600 to no cap compares as more
// pixels.
size_t PixelsOr(const std::optional<size_t>& v) {
  return v.value_or(std::numeric_limits<size_t>::max());
}
double FpsOr(const std::optional<double>& v) {
  return v.value_or(std::numeric_limits<double>::infinity());
}

}  // namespace

std::string VideoSourceRestrictions::ToString() const {
  std::ostringstream out;
  out << "{";
  if (max_frame_rate_) out << " max_fps=" << *max_frame_rate_;
  if (max_pixels_per_frame_) out << " max_pixels_per_frame=" << *max_pixels_per_frame_;
  if (target_pixels_per_frame_) out << " target_pixels_per_frame=" << *target_pixels_per_frame_;
  out << " }";
  return out.str();
}

// True only if one limit loosens and the other does not tighten. Going from 921600 pixels at 15
// fps to 552960 at 30 is neither an increase nor a decrease. The target pixel count is not looked
// at, so a change in it alone gives false both ways.
bool DidRestrictionsIncrease(const VideoSourceRestrictions& before,
                             const VideoSourceRestrictions& after) {
  const bool more_pixels =
      PixelsOr(after.max_pixels_per_frame()) > PixelsOr(before.max_pixels_per_frame());
  const bool more_fps = FpsOr(after.max_frame_rate()) > FpsOr(before.max_frame_rate());
  const bool fewer_pixels =
      PixelsOr(after.max_pixels_per_frame()) < PixelsOr(before.max_pixels_per_frame());
  const bool fewer_fps = FpsOr(after.max_frame_rate()) < FpsOr(before.max_frame_rate());
  return (more_pixels || more_fps) && !fewer_pixels && !fewer_fps;
}

bool DidRestrictionsDecrease(const VideoSourceRestrictions& before,
                             const VideoSourceRestrictions& after) {
  return DidRestrictionsIncrease(after, before);
}

}  // namespace webrtc
