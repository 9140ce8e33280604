#include "net/base/string_stream.h"

#include <algorithm>
#include <cstring>

namespace zelk {

StringStream::StringStream(std::string* str) : str_(*str), read_only_(false) {}

// The reference is only ever read through in this form.
StringStream::StringStream(const std::string& str)
    : str_(const_cast<std::string&>(str)), read_only_(true) {}

rtc::StreamResult StringStream::Read(void* buffer, size_t buffer_len, size_t* read, int* error) {
  (void)error;
  if (read_pos_ >= str_.size()) return rtc::SR_EOS;
  size_t count = std::min(buffer_len, str_.size() - read_pos_);
  if (count > 0) memcpy(buffer, str_.data() + read_pos_, count);
  read_pos_ += count;
  if (read) *read = count;
  return rtc::SR_SUCCESS;
}

rtc::StreamResult StringStream::Write(const void* data, size_t data_len, size_t* written,
                                      int* error) {
  if (read_only_) {
    if (error) *error = -1;
    return rtc::SR_ERROR;
  }
  str_.append(static_cast<const char*>(data), data_len);
  if (written) *written = data_len;
  return rtc::SR_SUCCESS;
}

bool StringStream::SetPosition(size_t position) {
  if (position > str_.size()) return false;
  read_pos_ = position;
  return true;
}

bool StringStream::GetPosition(size_t* position) const {
  if (position) *position = read_pos_;
  return true;
}

bool StringStream::GetSize(size_t* size) const {
  if (size) *size = str_.size();
  return true;
}

bool StringStream::GetAvailable(size_t* size) const {
  if (size) *size = read_pos_ < str_.size() ? str_.size() - read_pos_ : 0;
  return true;
}

bool StringStream::ReserveSize(size_t size) {
  if (read_only_) return false;
  str_.reserve(size);
  return true;
}

}  // namespace zelk
