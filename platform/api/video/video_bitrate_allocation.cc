#include "api/video/video_bitrate_allocation.h"

#include <limits>
#include <sstream>

namespace webrtc {

bool VideoBitrateAllocation::SetBitrate(size_t spatial_index, size_t temporal_index,
                                        uint32_t bitrate_bps) {
  if (spatial_index >= kMaxSpatialLayers || temporal_index >= kMaxTemporalStreams) return false;
  int64_t new_sum = static_cast<int64_t>(sum_) -
                    bitrates_[spatial_index][temporal_index].value_or(0) + bitrate_bps;
  if (new_sum > std::numeric_limits<uint32_t>::max()) return false;
  bitrates_[spatial_index][temporal_index] = bitrate_bps;
  sum_ = static_cast<uint32_t>(new_sum);
  return true;
}

bool VideoBitrateAllocation::HasBitrate(size_t spatial_index, size_t temporal_index) const {
  if (spatial_index >= kMaxSpatialLayers || temporal_index >= kMaxTemporalStreams) return false;
  return bitrates_[spatial_index][temporal_index].has_value();
}

uint32_t VideoBitrateAllocation::GetBitrate(size_t spatial_index, size_t temporal_index) const {
  if (spatial_index >= kMaxSpatialLayers || temporal_index >= kMaxTemporalStreams) return 0;
  return bitrates_[spatial_index][temporal_index].value_or(0);
}

uint32_t VideoBitrateAllocation::GetSpatialLayerSum(size_t spatial_index) const {
  if (spatial_index >= kMaxSpatialLayers) return 0;
  uint32_t sum = 0;
  for (size_t t = 0; t < kMaxTemporalStreams; ++t) sum += bitrates_[spatial_index][t].value_or(0);
  return sum;
}

bool VideoBitrateAllocation::IsSpatialLayerUsed(size_t spatial_index) const {
  if (spatial_index >= kMaxSpatialLayers) return false;
  for (size_t t = 0; t < kMaxTemporalStreams; ++t) {
    if (bitrates_[spatial_index][t].has_value()) return true;
  }
  return false;
}

bool VideoBitrateAllocation::operator==(const VideoBitrateAllocation& other) const {
  for (size_t s = 0; s < kMaxSpatialLayers; ++s) {
    for (size_t t = 0; t < kMaxTemporalStreams; ++t) {
      if (bitrates_[s][t] != other.bitrates_[s][t]) return false;
    }
  }
  return true;
}

std::string VideoBitrateAllocation::ToString() const {
  std::ostringstream out;
  out << "VideoBitrateAllocation [";
  bool first = true;
  for (size_t s = 0; s < kMaxSpatialLayers; ++s) {
    if (!IsSpatialLayerUsed(s)) continue;
    if (!first) out << ", ";
    first = false;
    out << "[";
    for (size_t t = 0; t < kMaxTemporalStreams; ++t) {
      if (!bitrates_[s][t]) continue;
      if (t > 0) out << ", ";
      out << *bitrates_[s][t];
    }
    out << "]";
  }
  out << "]";
  return out.str();
}

}  // namespace webrtc
