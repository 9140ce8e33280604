#include "net/base/memory_stream.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <algorithm>

namespace zelk {
namespace {

constexpr size_t kAlignment = 16;

}  // namespace

MemoryStream::MemoryStream() = default;

MemoryStream::MemoryStream(const char* data, size_t length) {
  if (length > 0 && ReserveSize(length)) {
    memcpy(buffer_, data, length);
    data_length_ = length;
  }
}

MemoryStream::MemoryStream(const std::string& data) : MemoryStream(data.data(), data.size()) {}

MemoryStream::~MemoryStream() { free(allocated_); }

rtc::StreamResult MemoryStream::Read(void* buffer, size_t buffer_len, size_t* read, int* error) {
  (void)error;
  if (position_ >= data_length_) return rtc::SR_EOS;
  size_t count = std::min(buffer_len, data_length_ - position_);
  if (count > 0) memcpy(buffer, buffer_ + position_, count);
  position_ += count;
  if (read) *read = count;
  return rtc::SR_SUCCESS;
}

rtc::StreamResult MemoryStream::Write(const void* data, size_t data_len, size_t* written,
                                      int* error) {
  if (position_ >= capacity_) {
    if (data_len > SIZE_MAX / 4 - position_) {
      if (error) *error = ENOMEM;
      return rtc::SR_ERROR;
    }
    size_t grown = std::max(2 * capacity_, ((position_ + data_len) | 0xFF) + 1);
    if (!ReserveSize(grown)) {
      if (error) *error = ENOMEM;
      return rtc::SR_ERROR;
    }
  }
  size_t count = std::min(capacity_ - position_, data_len);
  if (count > 0) memcpy(buffer_ + position_, data, count);
  position_ += count;
  if (data_length_ < position_) data_length_ = position_;
  if (written) *written = count;
  return rtc::SR_SUCCESS;
}

bool MemoryStream::SetPosition(size_t position) {
  if (position > data_length_) return false;
  position_ = position;
  return true;
}

bool MemoryStream::GetPosition(size_t* position) const {
  if (position) *position = position_;
  return true;
}

bool MemoryStream::GetSize(size_t* size) const {
  if (size) *size = data_length_;
  return true;
}

bool MemoryStream::GetAvailable(size_t* size) const {
  if (size) *size = data_length_ - position_;
  return true;
}

bool MemoryStream::ReserveSize(size_t size) {
  if (capacity_ >= size) return true;
  if (size > SIZE_MAX - kAlignment) return false;
  char* block = static_cast<char*>(malloc(size + kAlignment));
  if (block == nullptr) return false;
  uintptr_t start = reinterpret_cast<uintptr_t>(block);
  char* aligned = block + ((kAlignment - start % kAlignment) % kAlignment);
  if (data_length_ > 0) memcpy(aligned, buffer_, data_length_);
  free(allocated_);
  allocated_ = block;
  buffer_ = aligned;
  capacity_ = size;
  return true;
}

}  // namespace zelk
