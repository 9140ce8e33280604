#include "modules/video_coding/codecs/simulcast_utility.h"

#include <algorithm>

namespace webrtc {
namespace SimulcastUtility {

int NumberOfSimulcastStreams(const VideoCodec& codec) {
  return std::max<int>(1, std::min<int>(codec.numberOfSimulcastStreams, kMaxSimulcastStreams));
}

bool ValidSimulcastParameters(const VideoCodec& codec, int num_streams) {
  if (num_streams < 1 || num_streams > kMaxSimulcastStreams) return false;
  const SimulcastStream* s = codec.simulcastStream;
  for (int i = 0; i < num_streams; ++i) {
    if (s[i].width <= 0 || s[i].height <= 0) return false;
    // Same aspect ratio as the top stream.
    if (static_cast<int64_t>(s[i].width) * s[num_streams - 1].height !=
        static_cast<int64_t>(s[i].height) * s[num_streams - 1].width) {
      return false;
    }
    if (i > 0 && (s[i].width < s[i - 1].width || s[i].height < s[i - 1].height)) return false;
    if (s[i].numberOfTemporalLayers != s[0].numberOfTemporalLayers) return false;
  }
  return true;
}

VideoBitrateAllocation AllocateBitrate(const VideoCodec& codec, uint32_t total_bps) {
  VideoBitrateAllocation allocation;
  if (codec.numberOfSimulcastStreams <= 1) {
    uint32_t bps = std::max<uint32_t>(total_bps, codec.minBitrate * 1000);
    if (codec.maxBitrate > 0) bps = std::min<uint32_t>(bps, codec.maxBitrate * 1000);
    if (total_bps == 0) bps = 0;
    allocation.SetBitrate(0, 0, bps);
    return allocation;
  }
  const int streams = NumberOfSimulcastStreams(codec);
  uint32_t left = total_bps;
  int top_active = -1;
  for (int i = 0; i < streams; ++i) {
    if (codec.simulcastStream[i].active) top_active = i;
  }
  for (int i = 0; i < streams && left > 0; ++i) {
    const SimulcastStream& s = codec.simulcastStream[i];
    if (!s.active) continue;
    const uint32_t min_bps = s.minBitrate * 1000;
    // Lower layers are only sent once they can have their minimum.
    if (left < min_bps && i > 0) break;
    const uint32_t cap = (i == top_active ? s.maxBitrate : s.targetBitrate) * 1000;
    const uint32_t bps = std::min(left, std::max(min_bps, cap));
    allocation.SetBitrate(i, 0, bps);
    left -= bps;
  }
  return allocation;
}

}  // namespace SimulcastUtility
}  // namespace webrtc
