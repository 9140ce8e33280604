#include "api/video_codecs/video_encoder_config.h"

#include <sstream>

namespace webrtc {
namespace {

const char* CodecName(VideoCodecType type) {
  switch (type) {
    case kVideoCodecVP8:
      return "VP8";
    case kVideoCodecVP9:
      return "VP9";
    case kVideoCodecAV1:
      return "AV1";
    case kVideoCodecH264:
      return "H264";
    case kVideoCodecMultiplex:
      return "Multiplex";
    case kVideoCodecGeneric:
      break;
  }
  return "Generic";
}

}  // namespace

std::string VideoStream::ToString() const {
  std::ostringstream out;
  out << "{width: " << width << ", height: " << height << ", max_framerate: " << max_framerate
      << ", min_bitrate_bps: " << min_bitrate_bps << ", target_bitrate_bps: " << target_bitrate_bps
      << ", max_bitrate_bps: " << max_bitrate_bps;
  if (scale_resolution_down_by) out << ", scale_down_by: " << *scale_resolution_down_by;
  if (num_temporal_layers) out << ", num_temporal_layers: " << *num_temporal_layers;
  if (raw_width && raw_height) out << ", raw: " << *raw_width << "x" << *raw_height;
  out << ", max_qp: " << max_qp << ", active: " << (active ? "true" : "false");
  if (!rid.empty()) out << ", rid: " << rid;
  out << "}";
  return out.str();
}

std::string VideoEncoderConfig::ToString() const {
  std::ostringstream out;
  out << "{codec_type: " << CodecName(codec_type)
      << ", content_type: " << (content_type == ContentType::kScreen ? "screen" : "realtime")
      << ", stream_type: " << stream_type << ", number_of_streams: " << number_of_streams
      << ", max_bitrate_bps: " << max_bitrate_bps << ", layers: [";
  for (size_t i = 0; i < simulcast_layers.size(); ++i) {
    if (i) out << ", ";
    out << simulcast_layers[i].ToString();
  }
  out << "]}";
  return out.str();
}

}  // namespace webrtc
