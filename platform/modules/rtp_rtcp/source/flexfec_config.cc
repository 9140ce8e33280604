#include "modules/rtp_rtcp/source/flexfec_config.h"

#include <algorithm>

#include "rtc_base/logging.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {

bool IsFlexfecAdvertisedTrialEnabled() {
  return field_trial::IsEnabled(kFlexfecAdvertisedTrial);
}

bool IsFlexfecAdvertisedTrialDisabled() {
  return field_trial::IsDisabled(kFlexfecAdvertisedTrial);
}

bool IsFlexfecTrialEnabled() {
  return field_trial::IsEnabled(kFlexfecTrial);
}

std::optional<uint32_t> GetFlexfecSsrc(const cricket::StreamParams& stream, uint32_t primary_ssrc) {
  for (const cricket::SsrcGroup& group : stream.ssrc_groups) {
    if (group.semantics == kFlexfecSsrcGroupSemantics && group.ssrcs.size() == 2 &&
        group.ssrcs[0] == primary_ssrc) {
      return group.ssrcs[1];
    }
  }
  return std::nullopt;
}

bool AddFlexfecSsrc(cricket::StreamParams* stream, uint32_t primary_ssrc, uint32_t fec_ssrc) {
  const auto& ssrcs = stream->ssrcs;
  if (std::find(ssrcs.begin(), ssrcs.end(), primary_ssrc) == ssrcs.end() ||
      GetFlexfecSsrc(*stream, primary_ssrc)) {
    return false;
  }
  if (std::find(ssrcs.begin(), ssrcs.end(), fec_ssrc) == ssrcs.end())
    stream->ssrcs.push_back(fec_ssrc);
  stream->ssrc_groups.emplace_back(kFlexfecSsrcGroupSemantics,
                                   std::vector<uint32_t>{primary_ssrc, fec_ssrc});
  return true;
}

std::unique_ptr<FlexfecReceiver> CreateFlexfecReceiver(const FlexfecReceiveConfig& config,
                                                       RecoveredPacketReceiver* callback) {
  if (config.payload_type < 0 || config.payload_type > 127) {
    RTC_LOG(LS_WARNING)
        << "Invalid FEC payload type given. This fecReceiveStream will therefore be useless.";
    return nullptr;
  }
  if (config.remote_ssrc == 0) {
    RTC_LOG(LS_WARNING)
        << "Invalid FEC SSRC given. This fecReceiveStream will therefore be useless.";
    return nullptr;
  }
  if (config.protected_media_ssrcs.empty()) {
    RTC_LOG(LS_WARNING)
        << "No protected media SSRC supplied. This fecReceiveStream will therefore be useless.";
    return nullptr;
  }
  if (config.protected_media_ssrcs.size() > 1) {
    RTC_LOG(LS_WARNING)
        << "The supplied fecConfig contained multiple protected media streams, but our "
           "implementation currently only supports protecting a single media stream. To avoid "
           "confusion, disabling FEC completely.";
    return nullptr;
  }
  return std::make_unique<FlexfecReceiver>(config.remote_ssrc, config.protected_media_ssrcs[0],
                                           callback);
}

}  // namespace webrtc
