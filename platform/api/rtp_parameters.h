#ifndef API_RTP_PARAMETERS_H_
#define API_RTP_PARAMETERS_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/degradation_preference.h"
#include "api/rtp_transceiver_direction.h"

namespace webrtc {

// One encoding of a sender: a simulcast layer, or the only one.
struct RtpEncodingParameters {
  std::optional<uint32_t> ssrc;
  bool active = true;
  std::optional<int> max_bitrate_bps;
  std::optional<int> min_bitrate_bps;
  std::optional<double> max_framerate;
  std::optional<double> scale_resolution_down_by;
  std::optional<int> num_temporal_layers;
  std::string rid;
  // The capture size of this layer, for the video send path.
  std::optional<int> raw_width;
  std::optional<int> raw_height;

  bool operator==(const RtpEncodingParameters& o) const {
    return ssrc == o.ssrc && active == o.active && max_bitrate_bps == o.max_bitrate_bps &&
           min_bitrate_bps == o.min_bitrate_bps && max_framerate == o.max_framerate &&
           scale_resolution_down_by == o.scale_resolution_down_by &&
           num_temporal_layers == o.num_temporal_layers && rid == o.rid &&
           raw_width == o.raw_width && raw_height == o.raw_height;
  }
};

struct RtpParameters {
  std::string transaction_id;
  std::string mid;
  std::vector<RtpEncodingParameters> encodings;
  std::optional<DegradationPreference> degradation_preference;
};

// The loss protection a codec list offers; a list may offer several.
enum class FecMechanism : int {
  kRed = 0,
  kRedAndUlpfec = 1,
  kFlexfec = 2,
  kCrsfec = 3,
};

struct RtpCodecCapability {
  std::string name;
  std::string kind;  // "audio" or "video"
  std::optional<int> clock_rate;
  std::optional<int> num_channels;
  std::optional<int> preferred_payload_type;
  std::vector<std::string> rtcp_feedback;
  std::map<std::string, std::string> parameters;
};

struct RtpHeaderExtensionCapability {
  std::string uri;
  std::optional<int> preferred_id;
};

// What the engine can send or receive of one media kind.
struct RtpCapabilities {
  std::vector<RtpCodecCapability> codecs;
  std::vector<RtpHeaderExtensionCapability> header_extensions;
  std::vector<FecMechanism> fec;
};

struct RtpTransceiverInit {
  RtpTransceiverDirection direction = RtpTransceiverDirection::kSendRecv;
  std::vector<std::string> stream_ids;
  std::vector<RtpEncodingParameters> send_encodings;
};

}  // namespace webrtc

#endif  // API_RTP_PARAMETERS_H_
