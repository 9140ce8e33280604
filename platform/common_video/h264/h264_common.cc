#include "common_video/h264/h264_common.h"

namespace webrtc {
namespace H264 {

std::vector<NaluIndex> FindNaluIndices(const uint8_t* buffer, size_t buffer_size) {
  std::vector<NaluIndex> sequences;
  if (buffer_size < kNaluShortStartSequenceSize) return sequences;
  const size_t end = buffer_size - kNaluShortStartSequenceSize;
  for (size_t i = 0; i <= end;) {
    if (buffer[i + 2] > 1) {
      i += 3;
    } else if (buffer[i + 2] == 1) {
      if (buffer[i + 1] == 0 && buffer[i] == 0) {
        NaluIndex index = {i, i + 3, 0};
        if (index.start_offset > 0 && buffer[index.start_offset - 1] == 0) --index.start_offset;
        if (!sequences.empty()) {
          sequences.back().payload_size = index.start_offset - sequences.back().payload_start_offset;
        }
        sequences.push_back(index);
      }
      i += 3;
    } else {
      ++i;
    }
  }
  if (!sequences.empty()) {
    sequences.back().payload_size = buffer_size - sequences.back().payload_start_offset;
  }
  return sequences;
}

std::vector<uint8_t> ParseRbsp(const uint8_t* data, size_t length) {
  std::vector<uint8_t> out;
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    if (length - i >= 3 && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 3) {
      out.push_back(0);
      out.push_back(0);
      i += 3;
    } else {
      out.push_back(data[i]);
      ++i;
    }
  }
  return out;
}

}  // namespace H264
}  // namespace webrtc
