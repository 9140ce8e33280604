/*
 * Builds one SEI unit around a text. UnitSize and Write both start from NalBytesWithoutAlignment,
 * so the buffer a caller sizes with the first is filled exactly by the second; a layout change
 * must keep the two in step.
 */
#include "video/h264_sei_writer.h"

#include <cstring>

namespace webrtc {
namespace {

constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
constexpr uint8_t kSeiNalHeader = 0x06;
constexpr uint8_t kUserDataUnregistered = 0x05;
constexpr uint8_t kTrailingBits = 0x80;

// Must match the loop in Write: 254 takes one byte, 255 takes two (FF 00).
size_t SizeFieldBytes(size_t payload_size) { return payload_size / 255 + 1; }

// NAL header, payload type, size field, payload, trailing 80.
size_t NalBytesWithoutAlignment(size_t text_size) {
  const size_t payload = text_size + sizeof(H264SeiWriter::kUuid);
  return 1 + 1 + SizeFieldBytes(payload) + payload + 1;
}

}  // namespace

constexpr uint8_t H264SeiWriter::kUuid[16];

size_t H264SeiWriter::UnitSize(size_t text_size) {
  const size_t nal = NalBytesWithoutAlignment(text_size);
  return sizeof(kStartCode) + nal + (nal % 2);
}

void H264SeiWriter::Write(const uint8_t* text, size_t text_size, uint8_t* out) {
  const size_t nal = NalBytesWithoutAlignment(text_size);
  size_t pos = 0;
  std::memcpy(out, kStartCode, sizeof(kStartCode));
  pos += sizeof(kStartCode);
  out[pos++] = kSeiNalHeader;
  out[pos++] = kUserDataUnregistered;
  size_t payload = text_size + sizeof(kUuid);
  while (payload >= 255) {
    out[pos++] = 0xFF;
    payload -= 255;
  }
  out[pos++] = static_cast<uint8_t>(payload);
  std::memcpy(out + pos, kUuid, sizeof(kUuid));
  pos += sizeof(kUuid);
  // The guard lets `text` be null when the size is 0, which memcpy does not allow.
  if (text_size > 0) std::memcpy(out + pos, text, text_size);
  pos += text_size;
  // The zero goes before the 80 because a NAL unit must not end in a zero byte.
  if (nal % 2 != 0) out[pos++] = 0x00;
  out[pos] = kTrailingBits;
}

std::vector<uint8_t> H264SeiWriter::Build(const std::string& text) {
  std::vector<uint8_t> out(UnitSize(text.size()));
  Write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data());
  return out;
}

}  // namespace webrtc
