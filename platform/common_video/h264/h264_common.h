#ifndef COMMON_VIDEO_H264_H264_COMMON_H_
#define COMMON_VIDEO_H264_H264_COMMON_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webrtc {
namespace H264 {

// NAL unit types (ITU-T H.264 table 7-1) and the RTP aggregation types of
// RFC 6184.
enum NaluType : uint8_t {
  kSlice = 1,
  kIdr = 5,
  kSei = 6,
  kSps = 7,
  kPps = 8,
  kAud = 9,
  kEndOfSequence = 10,
  kEndOfStream = 11,
  kFiller = 12,
  kPrefix = 14,
  kStapA = 24,
  kFuA = 28,
};

constexpr uint8_t kNaluTypeMask = 0x1F;
constexpr size_t kNaluShortStartSequenceSize = 3;
constexpr size_t kNaluLongStartSequenceSize = 4;
constexpr size_t kNaluHeaderSize = 1;

struct NaluIndex {
  size_t start_offset;          // of the start code
  size_t payload_start_offset;  // of the NAL header
  size_t payload_size;
};

// Every NAL unit of an Annex B stream (start codes 00 00 01 or
// 00 00 00 01). Bytes before the first start code are ignored.
std::vector<NaluIndex> FindNaluIndices(const uint8_t* buffer, size_t buffer_size);

inline NaluType ParseNaluType(uint8_t header) {
  return static_cast<NaluType>(header & kNaluTypeMask);
}

// The RBSP of a NAL payload: emulation prevention bytes (00 00 03) removed.
std::vector<uint8_t> ParseRbsp(const uint8_t* data, size_t length);

}  // namespace H264
}  // namespace webrtc

#endif  // COMMON_VIDEO_H264_H264_COMMON_H_
