#include "common_video/h264/bit_reader.h"

namespace webrtc {
namespace {

// Longer codes do not fit 32 bits; a stream that has them is malformed.
constexpr int kMaxExpGolombZeros = 31;

}  // namespace

uint32_t H264BitReader::ReadBits(int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    if (!ok_ || position_ >= size_ * 8) {
      ok_ = false;
      return 0;
    }
    const uint8_t bit = (data_[position_ / 8] >> (7 - position_ % 8)) & 1;
    value = (value << 1) | bit;
    ++position_;
  }
  return value;
}

uint32_t H264BitReader::ReadUe() {
  int zeros = 0;
  while (ok_ && ReadBits(1) == 0) {
    if (!ok_) return 0;
    if (++zeros > kMaxExpGolombZeros) {
      ok_ = false;
      return 0;
    }
  }
  if (!ok_) return 0;
  const uint64_t value = (uint64_t{1} << zeros) - 1 + ReadBits(zeros);
  return static_cast<uint32_t>(value);
}

int32_t H264BitReader::ReadSe() {
  const uint32_t code = ReadUe();
  const int64_t magnitude = (static_cast<int64_t>(code) + 1) / 2;
  return static_cast<int32_t>(code & 1 ? magnitude : -magnitude);
}

void H264BitReader::Skip(size_t bits) {
  if (!ok_ || bits > size_ * 8 - position_) {
    ok_ = false;
    return;
  }
  position_ += bits;
}

}  // namespace webrtc
