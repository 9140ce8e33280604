#ifndef MODULES_VIDEO_CODING_UTILITY_VIDEO_BITRATE_ALLOCATOR_H_
#define MODULES_VIDEO_CODING_UTILITY_VIDEO_BITRATE_ALLOCATOR_H_

#include <cstdint>

#include "api/video/video_bitrate_allocation.h"

namespace webrtc {

struct VideoBitrateAllocationParameters {
  VideoBitrateAllocationParameters(uint32_t total_bitrate_bps, double framerate)
      : total_bitrate_bps(total_bitrate_bps),
        stable_bitrate_bps(total_bitrate_bps),
        framerate(framerate) {}
  VideoBitrateAllocationParameters(uint32_t total_bitrate_bps, uint32_t stable_bitrate_bps,
                                   double framerate)
      : total_bitrate_bps(total_bitrate_bps),
        stable_bitrate_bps(stable_bitrate_bps),
        framerate(framerate) {}

  uint32_t total_bitrate_bps;
  // The part of the estimate that is expected to last; decides whether a
  // layer may be turned on.
  uint32_t stable_bitrate_bps;
  double framerate;
};

// Splits a stream's target over its spatial and temporal layers.
class VideoBitrateAllocator {
 public:
  virtual ~VideoBitrateAllocator() = default;

  VideoBitrateAllocation GetAllocation(uint32_t total_bitrate_bps, uint32_t framerate) {
    return Allocate(VideoBitrateAllocationParameters(total_bitrate_bps, framerate));
  }
  virtual VideoBitrateAllocation Allocate(VideoBitrateAllocationParameters parameters) = 0;
};

}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_UTILITY_VIDEO_BITRATE_ALLOCATOR_H_
