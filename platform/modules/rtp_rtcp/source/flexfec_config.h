#ifndef MODULES_RTP_RTCP_SOURCE_FLEXFEC_CONFIG_H_
#define MODULES_RTP_RTCP_SOURCE_FLEXFEC_CONFIG_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "modules/rtp_rtcp/include/recovered_packet_receiver.h"
#include "modules/rtp_rtcp/source/flexfec_receiver.h"
#include "api/stream_params.h"

namespace webrtc {

// The trial that puts "flexfec-03" into the codec lists we offer.
constexpr char kFlexfecAdvertisedTrial[] = "WebRTC-FlexFEC-03-Advertised";
// The trial that sends FlexFEC when the peer accepts it.
constexpr char kFlexfecTrial[] = "WebRTC-FlexFEC-03";

bool IsFlexfecAdvertisedTrialEnabled();
bool IsFlexfecAdvertisedTrialDisabled();
bool IsFlexfecTrialEnabled();

// The ssrc-group semantics pairing a media SSRC with its FlexFEC SSRC
// (RFC 5956): "a=ssrc-group:FEC-FR <media> <fec>".
constexpr char kFlexfecSsrcGroupSemantics[] = "FEC-FR";

// The FEC SSRC paired with `primary_ssrc`, if a FEC-FR group names one.
std::optional<uint32_t> GetFlexfecSsrc(const cricket::StreamParams& stream, uint32_t primary_ssrc);
// Adds `fec_ssrc` to the stream and pairs it with `primary_ssrc`. False
// when the primary SSRC is not the stream's, or it is paired already.
bool AddFlexfecSsrc(cricket::StreamParams* stream, uint32_t primary_ssrc, uint32_t fec_ssrc);

// What a FlexFEC receive stream is made from.
struct FlexfecReceiveConfig {
  int payload_type = -1;
  uint32_t remote_ssrc = 0;  // the FEC SSRC
  std::vector<uint32_t> protected_media_ssrcs;
};

// A receiver for a usable configuration (a payload type, a FEC SSRC and
// exactly one protected SSRC); nullptr, with the reason logged, otherwise.
std::unique_ptr<FlexfecReceiver> CreateFlexfecReceiver(const FlexfecReceiveConfig& config,
                                                       RecoveredPacketReceiver* callback);

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_FLEXFEC_CONFIG_H_
