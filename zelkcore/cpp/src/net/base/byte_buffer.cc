#include "net/base/byte_buffer.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <new>

namespace zelk {
namespace {

// Big-endian when the buffer is in network order, as stored otherwise.
template <typename T>
T ToOrder(T value, ByteBuffer::ByteOrder order) {
  if (order == ByteBuffer::ORDER_HOST) return value;
  T swapped = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    swapped = static_cast<T>((swapped << 8) | ((value >> (8 * i)) & 0xFF));
  }
  // On a little-endian machine the byte swap above gives network order.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian only");
  return swapped;
}

}  // namespace

// Always holds an array, so Data() is never a null pointer.
ByteBuffer::ByteBuffer() : bytes_(new char[1]) {}

ByteBuffer::ByteBuffer(const char* bytes, size_t length, ByteOrder order)
    : bytes_(new char[length > 0 ? length : 1]), size_(length), order_(order) {
  if (bytes != nullptr) {
    if (length > 0) memcpy(bytes_.get(), bytes, length);
    end_ = length;
  }
}

ByteBuffer::ByteBuffer(const std::string& bytes, ByteOrder order)
    : ByteBuffer(bytes.data(), bytes.size(), order) {}

ByteBuffer::~ByteBuffer() = default;

bool ByteBuffer::ReadUInt8(uint8_t* value) {
  return ReadBytes(reinterpret_cast<char*>(value), 1);
}

bool ByteBuffer::ReadUInt16(uint16_t* value) {
  uint16_t raw = 0;
  if (!ReadBytes(reinterpret_cast<char*>(&raw), sizeof(raw))) return false;
  *value = ToOrder(raw, order_);
  return true;
}

bool ByteBuffer::ReadUInt32(uint32_t* value) {
  uint32_t raw = 0;
  if (!ReadBytes(reinterpret_cast<char*>(&raw), sizeof(raw))) return false;
  *value = ToOrder(raw, order_);
  return true;
}

bool ByteBuffer::ReadUInt64(uint64_t* value) {
  uint64_t raw = 0;
  if (!ReadBytes(reinterpret_cast<char*>(&raw), sizeof(raw))) return false;
  *value = ToOrder(raw, order_);
  return true;
}

bool ByteBuffer::ReadBytes(char* out, size_t length) {
  if (length > Length()) return false;
  if (length > 0) memcpy(out, Data(), length);
  start_ += length;
  return true;
}

bool ByteBuffer::ReadString(std::string* out, size_t length) {
  if (length > Length()) return false;
  out->assign(Data(), length);
  start_ += length;
  return true;
}

bool ByteBuffer::Consume(size_t length) {
  if (length > Length()) return false;
  start_ += length;
  return true;
}

void ByteBuffer::WriteUInt8(uint8_t value) {
  WriteBytes(reinterpret_cast<const char*>(&value), 1);
}

void ByteBuffer::WriteUInt16(uint16_t value) {
  uint16_t raw = ToOrder(value, order_);
  WriteBytes(reinterpret_cast<const char*>(&raw), sizeof(raw));
}

void ByteBuffer::WriteUInt32(uint32_t value) {
  uint32_t raw = ToOrder(value, order_);
  WriteBytes(reinterpret_cast<const char*>(&raw), sizeof(raw));
}

void ByteBuffer::WriteUInt64(uint64_t value) {
  uint64_t raw = ToOrder(value, order_);
  WriteBytes(reinterpret_cast<const char*>(&raw), sizeof(raw));
}

void ByteBuffer::WriteBytes(const char* bytes, size_t length) {
  char* dest = ReserveWriteBuffer(length);
  if (length > 0) memcpy(dest, bytes, length);
}

char* ByteBuffer::ReserveWriteBuffer(size_t length) {
  if (length > size_ - end_) {
    // A size that cannot be represented is a caller's bug, not peer input.
    if (length > SIZE_MAX / 2 - Length()) throw std::bad_alloc();
    Resize(Length() + length);
  }
  char* dest = bytes_.get() + end_;
  end_ += length;
  return dest;
}

void ByteBuffer::Resize(size_t size) {
  size_t kept = std::min(Length(), size);
  if (size > size_) {
    size_t new_size = std::max(size, size_ * 3 / 2);
    std::unique_ptr<char[]> grown(new char[new_size]);
    if (kept > 0) memcpy(grown.get(), Data(), kept);
    bytes_ = std::move(grown);
    size_ = new_size;
  } else if (kept > 0 && start_ > 0) {
    memmove(bytes_.get(), Data(), kept);
  }
  start_ = 0;
  end_ = kept;
}

}  // namespace zelk
