#ifndef NET_BASE_STRING_STREAM_H_
#define NET_BASE_STRING_STREAM_H_

#include <cstddef>
#include <string>

#include "net/base/stream.h"

namespace zelk {

// A stream over a string the caller keeps alive for the stream's lifetime.
// The read-only form refuses writes (error -1); the writable one appends.
class StringStream : public Stream {
 public:
  explicit StringStream(std::string* str);       // writable
  explicit StringStream(const std::string& str);  // read-only
  ~StringStream() override = default;

  rtc::StreamState GetState() const override { return rtc::SS_OPEN; }
  rtc::StreamResult Read(void* buffer, size_t buffer_len, size_t* read, int* error) override;
  rtc::StreamResult Write(const void* data, size_t data_len, size_t* written, int* error) override;
  void Close() override {}

  bool SetPosition(size_t position) override;
  bool GetPosition(size_t* position) const override;
  bool GetSize(size_t* size) const override;
  bool GetAvailable(size_t* size) const override;
  bool ReserveSize(size_t size) override;

 private:
  std::string& str_;
  size_t read_pos_ = 0;
  bool read_only_;
};

}  // namespace zelk

#endif  // NET_BASE_STRING_STREAM_H_
