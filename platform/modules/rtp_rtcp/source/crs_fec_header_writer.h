#ifndef MODULES_RTP_RTCP_SOURCE_CRS_FEC_HEADER_WRITER_H_
#define MODULES_RTP_RTCP_SOURCE_CRS_FEC_HEADER_WRITER_H_

#include <cstddef>
#include <cstdint>

#include "modules/rtp_rtcp/source/crs_fec_records.h"

namespace webrtc {

// Writes the 9-byte header and the mask at the front of a FEC packet.
class CRsFecHeaderWriter {
 public:
  CRsFecHeaderWriter(size_t max_media_packets, size_t max_fec_packets,
                     size_t max_packet_overhead);

  size_t max_media_packets() const { return max_media_packets_; }
  size_t max_fec_packets() const { return max_fec_packets_; }
  size_t MaxPacketOverhead() const { return max_packet_overhead_; }

  static size_t FecHeaderSize(size_t mask_size) { return kCRsFecHeaderSize + mask_size; }

  // fec_packet->data must already hold at least FecHeaderSize(mask_size)
  // bytes. The block index written is media_count + fec_index.
  void FinalizeFecHeader(uint32_t protected_ssrc, uint8_t fec_count, uint16_t base_seq_num,
                         const uint8_t* mask, size_t mask_size, size_t fec_index,
                         size_t media_count, CRsFecPacket* fec_packet) const;

 private:
  const size_t max_media_packets_;
  const size_t max_fec_packets_;
  const size_t max_packet_overhead_;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_CRS_FEC_HEADER_WRITER_H_
