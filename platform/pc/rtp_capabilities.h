#ifndef PC_RTP_CAPABILITIES_H_
#define PC_RTP_CAPABILITIES_H_

#include <string>
#include <vector>

#include "api/rtp_parameters.h"
#include "api/rtp_extension.h"
#include "api/sdp_codec.h"

namespace webrtc {

// An engine's codec list and header extensions as capabilities of `kind`
// ("audio" or "video"). The FEC mechanisms follow the codecs present:
// RED when "red" is listed, RED with ULPFEC when "ulpfec" is as well,
// FlexFEC for "flexfec-03" and CRs FEC for "crsfec" (names compared
// without regard to case).
RtpCapabilities ToRtpCapabilities(const std::string& kind, const std::vector<cricket::Codec>& codecs,
                                  const std::vector<RtpExtension>& extensions);

}  // namespace webrtc

#endif  // PC_RTP_CAPABILITIES_H_
