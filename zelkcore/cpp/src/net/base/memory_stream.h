#ifndef NET_BASE_MEMORY_STREAM_H_
#define NET_BASE_MEMORY_STREAM_H_

#include <cstddef>
#include <string>

#include "net/base/stream.h"

namespace zelk {

// An in-memory stream that grows as it is written. Always open; reads past
// the data end with SR_EOS. A write may be partial when the stream cannot
// grow; the caller writes the rest (WriteAll does).
class MemoryStream : public Stream {
 public:
  MemoryStream();
  // Starts holding a copy of `data`, positioned at its start.
  MemoryStream(const char* data, size_t length);
  explicit MemoryStream(const std::string& data);
  ~MemoryStream() override;

  rtc::StreamState GetState() const override { return rtc::SS_OPEN; }
  rtc::StreamResult Read(void* buffer, size_t buffer_len, size_t* read, int* error) override;
  rtc::StreamResult Write(const void* data, size_t data_len, size_t* written, int* error) override;
  void Close() override {}

  bool SetPosition(size_t position) override;
  bool GetPosition(size_t* position) const override;
  bool GetSize(size_t* size) const override;
  bool GetAvailable(size_t* size) const override;
  bool ReserveSize(size_t size) override;

  // The data written so far, from the start (not from the position).
  const char* GetBuffer() const { return buffer_; }
  size_t capacity() const { return capacity_; }
  std::string ToString() const { return std::string(buffer_ ? buffer_ : "", data_length_); }

 private:
  // malloc'ed block; buffer_ is its start rounded up to 16 bytes.
  char* allocated_ = nullptr;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t data_length_ = 0;
  size_t position_ = 0;
};

}  // namespace zelk

#endif  // NET_BASE_MEMORY_STREAM_H_
