#ifndef COMMON_VIDEO_H264_BIT_READER_H_
#define COMMON_VIDEO_H264_BIT_READER_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// Reads bits and Exp-Golomb codes from an RBSP. Reading past the end sets
// the failed flag and yields zeros, so a parser checks ok() once at the
// end of a block instead of after every field.
class H264BitReader {
 public:
  H264BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint32_t ReadBits(int count);
  bool ReadFlag() { return ReadBits(1) != 0; }
  uint32_t ReadUe();
  int32_t ReadSe();
  void Skip(size_t bits);
  bool ok() const { return ok_; }
  size_t RemainingBits() const { return ok_ ? size_ * 8 - position_ : 0; }

 private:
  const uint8_t* const data_;
  const size_t size_;
  size_t position_ = 0;
  bool ok_ = true;
};

}  // namespace webrtc

#endif  // COMMON_VIDEO_H264_BIT_READER_H_
