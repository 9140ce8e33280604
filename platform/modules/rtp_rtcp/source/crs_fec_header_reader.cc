#include "modules/rtp_rtcp/source/crs_fec_header_reader.h"

#include "modules/rtp_rtcp/source/byte_io.h"
#include "rtc_base/logging.h"

namespace webrtc {

CRsFecHeaderReader::CRsFecHeaderReader(size_t max_media_packets, size_t max_fec_packets)
    : max_media_packets_(max_media_packets), max_fec_packets_(max_fec_packets) {}

bool CRsFecHeaderReader::ReadFecHeader(CRsFecReceivedFecPacket* fec_packet) const {
  const size_t size = fec_packet->pkt.size();
  if (size <= kCRsFecTruncatedPayloadSize) {
    RTC_LOG(LS_WARNING) << "Discarding truncated CRsFEC packet.";
    return false;
  }
  const uint8_t* data = fec_packet->pkt.cdata();
  CRsFecHeader& header = fec_packet->header;
  header.protected_ssrc = ReadBe32(data);
  header.fec_count = data[4];
  header.block_index = data[5];
  header.base_seq_num = ReadBe16(data + 6);
  header.mask_offset = kCRsFecHeaderSize;
  header.mask_size = data[8];
  header.header_size = kCRsFecHeaderSize + header.mask_size;
  header.protection_length = header.header_size <= size ? size - header.header_size : 0;
  return true;
}

}  // namespace webrtc
