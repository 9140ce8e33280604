#include "modules/rtp_rtcp/source/ulpfec_header_reader_writer.h"

#include <algorithm>

#include "modules/rtp_rtcp/source/byte_io.h"

namespace webrtc {
namespace {

constexpr uint8_t kExtensionBit = 0x80;
constexpr uint8_t kLongMaskBit = 0x40;
constexpr uint8_t kRecoveryBitsMask = 0x3F;  // P, X and CC
constexpr size_t kFecLevel0Offset = 10;

}  // namespace

size_t UlpfecHeaderFormat::HeaderSize(size_t span) const {
  return span > kShortMaskPackets ? kLongHeaderSize : kShortHeaderSize;
}

void UlpfecHeaderFormat::Write(const FecHeader& header, size_t span, uint8_t* out) const {
  const bool long_mask = span > kShortMaskPackets;
  const size_t size = HeaderSize(span);
  std::fill(out, out + size, 0);
  out[0] = static_cast<uint8_t>((long_mask ? kLongMaskBit : 0) |
                                (header.recovery_byte0 & kRecoveryBitsMask));
  out[1] = header.recovery_byte1;
  WriteBe16(out + 2, header.seq_num_base);
  WriteBe32(out + 4, header.timestamp_recovery);
  WriteBe16(out + 8, header.length_recovery);
  WriteBe16(out + kFecLevel0Offset, static_cast<uint16_t>(header.protection_length));
  uint8_t* mask = out + kFecLevel0Offset + 2;
  for (uint16_t offset : header.protected_offsets)
    mask[offset / 8] |= static_cast<uint8_t>(0x80 >> (offset % 8));
}

FecParseError UlpfecHeaderFormat::Read(const uint8_t* data, size_t size, FecHeader* header) const {
  if (size < kShortHeaderSize)
    return FecParseError::kTooShort;
  if (data[0] & kExtensionBit)
    return FecParseError::kUnsupported;
  const bool long_mask = (data[0] & kLongMaskBit) != 0;
  const size_t header_size = long_mask ? kLongHeaderSize : kShortHeaderSize;
  if (size < header_size)
    return FecParseError::kTruncatedMask;
  FecHeader h;
  h.recovery_byte0 = data[0] & kRecoveryBitsMask;
  h.recovery_byte1 = data[1];
  h.seq_num_base = ReadBe16(data + 2);
  h.timestamp_recovery = ReadBe32(data + 4);
  h.length_recovery = ReadBe16(data + 8);
  h.protection_length = ReadBe16(data + kFecLevel0Offset);
  h.header_size = header_size;
  const uint8_t* mask = data + kFecLevel0Offset + 2;
  const size_t bits = long_mask ? kLongMaskPackets : kShortMaskPackets;
  for (size_t i = 0; i < bits; ++i) {
    if (mask[i / 8] & (0x80 >> (i % 8)))
      h.protected_offsets.push_back(static_cast<uint16_t>(i));
  }
  if (h.protected_offsets.empty())
    return FecParseError::kEmptyMask;
  if (size - header_size < h.protection_length)
    return FecParseError::kPayloadTooShort;
  *header = std::move(h);
  return FecParseError::kNone;
}

}  // namespace webrtc
