#include "api/video_codecs/video_codec.h"

#include <sstream>

namespace webrtc {

VideoCodec::VideoCodec() = default;

std::string VideoCodec::ToString() const {
  std::ostringstream out;
  out << "VideoCodec {type: " << codecType << ", mode: "
      << (mode == VideoCodecMode::kScreensharing ? "Screensharing" : "RealtimeVideo") << ", "
      << width << "x" << height << ", start " << startBitrate << " kbps, min " << minBitrate
      << ", max " << maxBitrate << ", fps " << maxFramerate << ", streams "
      << static_cast<int>(numberOfSimulcastStreams) << "}";
  return out.str();
}

}  // namespace webrtc
