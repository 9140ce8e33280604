#ifndef RTC_BASE_COPY_ON_WRITE_BUFFER_H_
#define RTC_BASE_COPY_ON_WRITE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rtc {

// Bytes shared between copies until one of them writes.
class CopyOnWriteBuffer {
 public:
  CopyOnWriteBuffer() = default;
  CopyOnWriteBuffer(const void* data, size_t size)
      : bytes_(std::make_shared<std::string>(static_cast<const char*>(data), size)) {}
  explicit CopyOnWriteBuffer(const std::string& s) : bytes_(std::make_shared<std::string>(s)) {}
  explicit CopyOnWriteBuffer(size_t size) : bytes_(std::make_shared<std::string>(size, '\0')) {}

  size_t size() const { return bytes_ ? bytes_->size() : 0; }
  bool empty() const { return size() == 0; }
  const uint8_t* cdata() const {
    return bytes_ ? reinterpret_cast<const uint8_t*>(bytes_->data()) : nullptr;
  }
  const uint8_t* data() const { return cdata(); }
  // Writable bytes; detaches from the other copies first.
  uint8_t* MutableData() {
    Detach();
    return reinterpret_cast<uint8_t*>(&(*bytes_)[0]);
  }
  void SetData(const void* data, size_t size) {
    bytes_ = std::make_shared<std::string>(static_cast<const char*>(data), size);
  }
  void AppendData(const void* data, size_t size) {
    Detach();
    bytes_->append(static_cast<const char*>(data), size);
  }
  void Clear() { bytes_.reset(); }
  std::string ToString() const { return bytes_ ? *bytes_ : std::string(); }

  bool operator==(const CopyOnWriteBuffer& o) const { return ToString() == o.ToString(); }
  bool operator!=(const CopyOnWriteBuffer& o) const { return !(*this == o); }

 private:
  void Detach() {
    if (!bytes_) {
      bytes_ = std::make_shared<std::string>();
    } else if (bytes_.use_count() > 1) {
      bytes_ = std::make_shared<std::string>(*bytes_);
    }
  }
  std::shared_ptr<std::string> bytes_;
};

}  // namespace rtc

#endif  // RTC_BASE_COPY_ON_WRITE_BUFFER_H_
