#ifndef MODULES_VIDEO_CODING_CODECS_SIMULCAST_UTILITY_H_
#define MODULES_VIDEO_CODING_CODECS_SIMULCAST_UTILITY_H_

#include <cstdint>

#include "api/video/video_bitrate_allocation.h"
#include "api/video_codecs/video_codec.h"

namespace webrtc {
namespace SimulcastUtility {

// Streams the codec asks for; at least 1.
int NumberOfSimulcastStreams(const VideoCodec& codec);
// Layers an encoder can make from one input: the same aspect ratio, each
// at least as large as the one below, and the same temporal layer count.
bool ValidSimulcastParameters(const VideoCodec& codec, int num_streams);

// Splits `total_bps` over the streams from the lowest up: each active
// stream gets its minimum, then the lower streams get up to their target
// and the top one up to its maximum. One stream: clamped to the codec's
// minimum and maximum.
VideoBitrateAllocation AllocateBitrate(const VideoCodec& codec, uint32_t total_bps);

}  // namespace SimulcastUtility
}  // namespace webrtc

#endif  // MODULES_VIDEO_CODING_CODECS_SIMULCAST_UTILITY_H_
