#ifndef MODULES_RTP_RTCP_SOURCE_FEC_PRIVATE_TABLES_BURSTY_H_
#define MODULES_RTP_RTCP_SOURCE_FEC_PRIVATE_TABLES_BURSTY_H_

#include "modules/rtp_rtcp/source/fec_private_tables_random.h"

namespace webrtc {

// Masks for losses in runs: FEC packet r covers the media packets c with
// c mod m == r. Any run of up to m consecutive media losses touches each
// FEC packet at most once and is rebuilt in full.
PacketMaskTable BurstyPacketMasks(size_t num_media, size_t num_fec);

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_FEC_PRIVATE_TABLES_BURSTY_H_
