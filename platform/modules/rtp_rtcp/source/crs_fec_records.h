#ifndef MODULES_RTP_RTCP_SOURCE_CRS_FEC_RECORDS_H_
#define MODULES_RTP_RTCP_SOURCE_CRS_FEC_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtc_base/copy_on_write_buffer.h"

// The units CRs FEC works on. A media packet always travels through the codec
// as a source unit: a 2-byte big-endian length L followed by the L bytes of
// the whole RTP packet, so that a rebuilt packet can be cut out of its
// zero-padded block.

namespace webrtc {

// One erasure-code block, and one slot of a work buffer.
constexpr size_t kCRsFecBlockSize = 1500;
constexpr size_t kCRsFecBlockCount = 256;
constexpr size_t kCRsFecMaxMediaPackets = 128;
constexpr size_t kCRsFecMaxFecPackets = 128;
constexpr size_t kCRsFecMaxPacketOverhead = 53;
constexpr size_t kCRsFecTransportOverhead = 28;
constexpr size_t kCRsFecIpPacketSize = 1500;
constexpr size_t kCRsFecRtpHeaderSize = 12;
constexpr size_t kCRsFecLengthPrefixSize = 2;
// The smallest source unit that can hold an RTP fixed header.
constexpr size_t kCRsFecMinSourceUnitSize = kCRsFecLengthPrefixSize + kCRsFecRtpHeaderSize;
constexpr size_t kCRsFecHeaderSize = 9;
constexpr size_t kCRsFecMaxMaskSize = 16;
// The header reader refuses payloads up to this size.
constexpr size_t kCRsFecTruncatedPayloadSize = 21;
constexpr size_t kCRsFecMaxProtectionGroups = 5;
constexpr size_t kCRsFecMaxRecoveredPackets = 128;

// A media source unit (sender side) or a generated FEC packet.
struct CRsFecPacket {
  rtc::CopyOnWriteBuffer data;
  uint16_t seq_num = 0;
};

// What the receiver hands to the decoder: for a media packet its source unit,
// for a FEC packet its RTP payload.
struct CRsFecReceivedPacket {
  uint32_t ssrc = 0;
  uint16_t seq_num = 0;
  bool is_fec = false;
  rtc::CopyOnWriteBuffer data;
};

// A media packet the decoder holds, received or rebuilt; data is its source
// unit.
struct CRsFecRecoveredPacket {
  uint32_t ssrc = 0;
  uint16_t seq_num = 0;
  bool was_recovered = false;
  // Already handed on to the consumer (always true for received packets).
  bool returned = false;
  rtc::CopyOnWriteBuffer data;
};

// The fixed header of a CRs FEC payload, as read from the wire.
struct CRsFecHeader {
  uint32_t protected_ssrc = 0;
  uint16_t base_seq_num = 0;
  uint8_t fec_count = 0;
  uint8_t block_index = 0;
  size_t mask_offset = kCRsFecHeaderSize;
  size_t mask_size = 0;
  size_t header_size = 0;
  // Payload bytes after header and mask; 0 when the mask does not fit.
  size_t protection_length = 0;
};

struct CRsFecReceivedFecPacket {
  uint32_t ssrc = 0;
  uint16_t seq_num = 0;
  CRsFecHeader header;
  std::vector<uint16_t> protected_seq_nums;
  rtc::CopyOnWriteBuffer pkt;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_CRS_FEC_RECORDS_H_
