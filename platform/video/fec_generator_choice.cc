/*
 * Picks at most one FEC generator for a media SSRC: a sender with its own SSRC is tried first, and
 * RED with ULPFEC is considered just when no such stream is fully configured.
 */
#include "video/fec_generator_choice.h"

#include "modules/rtp_rtcp/source/crs_fec_sender.h"
#include "modules/rtp_rtcp/source/flexfec_sender.h"
#include "modules/rtp_rtcp/source/ulpfec_generator.h"
#include "rtc_base/logging.h"

namespace webrtc {
namespace {

constexpr int kFecKindCrs = 3;

// RTP payload types have 7 bits, so 0 is valid, while a negative value such as -1 counts as not
// configured.
bool ValidPayloadType(int pt) { return pt >= 0 && pt <= 127; }

}  // namespace

std::unique_ptr<VideoFecGenerator> MaybeCreateFecGenerator(const VideoSendStream::Config::Rtp& rtp,
                                                           uint32_t media_ssrc,
                                                           const std::string& rid) {
  const auto& flex = rtp.flexfec;
  const bool own_ssrc_fec = ValidPayloadType(flex.payload_type) && flex.ssrc != 0 &&
                            !flex.protected_media_ssrcs.empty();
  if (own_ssrc_fec) {
    if (flex.protected_media_ssrcs.size() > 1) {
      RTC_LOG(LS_WARNING) << "A FEC stream protects one media SSRC; only "
                          << flex.protected_media_ssrcs[0] << " is protected";
    }
    // With a FEC stream whose first protected SSRC is 100, a call for SSRC 200 ends here with no
    // generator, even if RED and ULPFEC are configured.
    if (flex.protected_media_ssrcs[0] != media_ssrc)
      return nullptr;
    // Any other kind value falls through to FlexFEC, which takes the same arguments.
    if (rtp.fec_kind == kFecKindCrs) {
      return std::make_unique<CRsfecSender>(flex.payload_type, flex.ssrc, media_ssrc, rtp.mid,
                                            rtp.extensions, std::nullopt, rid);
    }
    return std::make_unique<FlexfecSender>(flex.payload_type, flex.ssrc, media_ssrc, rtp.mid,
                                           rtp.extensions, std::nullopt, rid);
  }
  const auto& ulp = rtp.ulpfec;
  if (ValidPayloadType(ulp.red_payload_type) && ValidPayloadType(ulp.ulpfec_payload_type))
    return std::make_unique<UlpfecGenerator>(ulp.red_payload_type, ulp.ulpfec_payload_type);
  return nullptr;
}

}  // namespace webrtc
