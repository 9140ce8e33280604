#include "modules/rtp_rtcp/source/crs_fec_header_writer.h"

#include <cstring>

#include "modules/rtp_rtcp/source/byte_io.h"

namespace webrtc {

CRsFecHeaderWriter::CRsFecHeaderWriter(size_t max_media_packets, size_t max_fec_packets,
                                       size_t max_packet_overhead)
    : max_media_packets_(max_media_packets),
      max_fec_packets_(max_fec_packets),
      max_packet_overhead_(max_packet_overhead) {}

void CRsFecHeaderWriter::FinalizeFecHeader(uint32_t protected_ssrc, uint8_t fec_count,
                                           uint16_t base_seq_num, const uint8_t* mask,
                                           size_t mask_size, size_t fec_index,
                                           size_t media_count,
                                           CRsFecPacket* fec_packet) const {
  if (mask_size > kCRsFecMaxMaskSize || fec_packet->data.size() < FecHeaderSize(mask_size))
    return;
  uint8_t* data = fec_packet->data.MutableData();
  WriteBe32(data, protected_ssrc);
  data[4] = fec_count;
  data[5] = static_cast<uint8_t>(media_count + fec_index);
  WriteBe16(data + 6, base_seq_num);
  data[8] = static_cast<uint8_t>(mask_size);
  if (mask_size > 0)
    memcpy(data + kCRsFecHeaderSize, mask, mask_size);
}

}  // namespace webrtc
