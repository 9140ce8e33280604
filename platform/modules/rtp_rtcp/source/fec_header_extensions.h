#ifndef MODULES_RTP_RTCP_SOURCE_FEC_HEADER_EXTENSIONS_H_
#define MODULES_RTP_RTCP_SOURCE_FEC_HEADER_EXTENSIONS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "modules/rtp_rtcp/include/rtp_header_extension_map.h"
#include "api/rtp_extension.h"

// Header extensions of FEC packets sent on their own SSRC, shared by the
// FlexFEC and CRs FEC senders.
namespace webrtc {

// Registers the extensions a FEC stream carries (bandwidth estimation, MID
// and RID) and logs, under `sender_name`, each one it leaves out.
void RegisterFecHeaderExtensions(const std::vector<RtpExtension>& extensions,
                                 const char* sender_name, RtpHeaderExtensionMap* map);

// The bytes those extensions take in a FEC packet, header included.
size_t FecHeaderExtensionsSize(const RtpHeaderExtensionMap& map, const std::string& mid,
                               const std::string& rid);

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_FEC_HEADER_EXTENSIONS_H_
