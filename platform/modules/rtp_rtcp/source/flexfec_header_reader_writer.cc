#include "modules/rtp_rtcp/source/flexfec_header_reader_writer.h"

#include <algorithm>

#include "modules/rtp_rtcp/source/byte_io.h"

namespace webrtc {
namespace {

constexpr uint8_t kRetransmissionBit = 0x80;  // R
constexpr uint8_t kFixedMaskBit = 0x40;       // F
constexpr uint8_t kRecoveryBitsMask = 0x3F;   // P, X and CC
constexpr uint8_t kKBit = 0x80;
constexpr size_t kSsrcCountOffset = 8;
constexpr size_t kSsrcOffset = 12;
constexpr size_t kSnBaseOffset = 16;
constexpr size_t kMaskOffset = 18;

// Mask bit `index` (0..108) as (byte offset from the mask start, bit in
// that byte). Each part of the mask starts with a k bit that is skipped.
void MaskBitPosition(size_t index, size_t* byte, uint8_t* bit) {
  size_t wire_bit;
  if (index < FlexfecHeaderFormat::kMaskPackets0)
    wire_bit = index + 1;
  else if (index < FlexfecHeaderFormat::kMaskPackets1)
    wire_bit = index + 2;
  else
    wire_bit = index + 3;
  *byte = wire_bit / 8;
  *bit = static_cast<uint8_t>(0x80 >> (wire_bit % 8));
}

}  // namespace

size_t FlexfecHeaderFormat::HeaderSize(size_t span) const {
  if (span <= kMaskPackets0)
    return kHeaderSize0;
  if (span <= kMaskPackets1)
    return kHeaderSize1;
  return kHeaderSize2;
}

void FlexfecHeaderFormat::Write(const FecHeader& header, size_t span, uint8_t* out) const {
  const size_t size = HeaderSize(span);
  std::fill(out, out + size, 0);
  out[0] = header.recovery_byte0 & kRecoveryBitsMask;
  out[1] = header.recovery_byte1;
  WriteBe16(out + 2, header.length_recovery);
  WriteBe32(out + 4, header.timestamp_recovery);
  out[kSsrcCountOffset] = 1;
  WriteBe32(out + kSsrcOffset, header.protected_ssrc);
  WriteBe16(out + kSnBaseOffset, header.seq_num_base);
  uint8_t* mask = out + kMaskOffset;
  if (size == kHeaderSize0)
    mask[0] |= kKBit;
  else if (size == kHeaderSize1)
    mask[2] |= kKBit;
  else
    mask[6] |= kKBit;
  for (uint16_t offset : header.protected_offsets) {
    size_t byte;
    uint8_t bit;
    MaskBitPosition(offset, &byte, &bit);
    mask[byte] |= bit;
  }
}

FecParseError FlexfecHeaderFormat::Read(const uint8_t* data, size_t size, FecHeader* header) const {
  if (size < kHeaderSize0)
    return FecParseError::kTooShort;
  // Retransmissions and fixed (L/D) masks are not spoken here; nor is more
  // than one protected stream.
  if (data[0] & (kRetransmissionBit | kFixedMaskBit))
    return FecParseError::kUnsupported;
  if (data[kSsrcCountOffset] != 1)
    return FecParseError::kUnsupported;
  const uint8_t* mask = data + kMaskOffset;
  size_t header_size;
  size_t bits;
  if (mask[0] & kKBit) {
    header_size = kHeaderSize0;
    bits = kMaskPackets0;
  } else if (size < kHeaderSize1) {
    return FecParseError::kTruncatedMask;
  } else if (mask[2] & kKBit) {
    header_size = kHeaderSize1;
    bits = kMaskPackets1;
  } else if (size < kHeaderSize2) {
    return FecParseError::kTruncatedMask;
  } else if (mask[6] & kKBit) {
    header_size = kHeaderSize2;
    bits = kMaskPackets2;
  } else {
    // The last part must end the mask.
    return FecParseError::kUnsupported;
  }
  FecHeader h;
  h.recovery_byte0 = data[0] & kRecoveryBitsMask;
  h.recovery_byte1 = data[1];
  h.length_recovery = ReadBe16(data + 2);
  h.timestamp_recovery = ReadBe32(data + 4);
  h.protected_ssrc = ReadBe32(data + kSsrcOffset);
  h.seq_num_base = ReadBe16(data + kSnBaseOffset);
  for (size_t i = 0; i < bits; ++i) {
    size_t byte;
    uint8_t bit;
    MaskBitPosition(i, &byte, &bit);
    if (mask[byte] & bit)
      h.protected_offsets.push_back(static_cast<uint16_t>(i));
  }
  if (h.protected_offsets.empty())
    return FecParseError::kEmptyMask;
  h.header_size = header_size;
  h.protection_length = size - header_size;
  *header = std::move(h);
  return FecParseError::kNone;
}

}  // namespace webrtc
