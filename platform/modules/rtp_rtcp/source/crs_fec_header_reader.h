#ifndef MODULES_RTP_RTCP_SOURCE_CRS_FEC_HEADER_READER_H_
#define MODULES_RTP_RTCP_SOURCE_CRS_FEC_HEADER_READER_H_

#include <cstddef>

#include "modules/rtp_rtcp/source/crs_fec_records.h"

namespace webrtc {

// Reads the 9-byte header of a CRs FEC payload. The mask itself is checked
// and read by the codec, which knows the block limits.
class CRsFecHeaderReader {
 public:
  CRsFecHeaderReader(size_t max_media_packets, size_t max_fec_packets);

  size_t max_media_packets() const { return max_media_packets_; }
  size_t max_fec_packets() const { return max_fec_packets_; }

  // Fills fec_packet->header from fec_packet->pkt. False for a payload too
  // short to be a FEC packet.
  bool ReadFecHeader(CRsFecReceivedFecPacket* fec_packet) const;

 private:
  const size_t max_media_packets_;
  const size_t max_fec_packets_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_CRS_FEC_HEADER_READER_H_
