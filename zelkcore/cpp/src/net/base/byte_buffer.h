#ifndef NET_BASE_BYTE_BUFFER_H_
#define NET_BASE_BYTE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zelk {

// A growable byte array with a read position and a write end. Multi-byte
// values are stored in the buffer's byte order. Reads fail, moving nothing,
// when fewer bytes are readable than asked; writes always succeed.
class ByteBuffer {
 public:
  enum ByteOrder { ORDER_NETWORK = 0, ORDER_HOST = 1 };

  ByteBuffer();
  // Copies `length` bytes; with `bytes` null, only reserves `length` bytes
  // of capacity and holds nothing readable.
  ByteBuffer(const char* bytes, size_t length, ByteOrder order = ORDER_NETWORK);
  explicit ByteBuffer(const std::string& bytes, ByteOrder order = ORDER_NETWORK);
  ~ByteBuffer();

  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  // The readable bytes.
  const char* Data() const { return bytes_.get() + start_; }
  size_t Length() const { return end_ - start_; }
  size_t Capacity() const { return size_; }
  ByteOrder Order() const { return order_; }

  bool ReadUInt8(uint8_t* value);
  bool ReadUInt16(uint16_t* value);
  bool ReadUInt32(uint32_t* value);
  bool ReadUInt64(uint64_t* value);
  bool ReadBytes(char* out, size_t length);
  bool ReadString(std::string* out, size_t length);
  // Skips `length` readable bytes.
  bool Consume(size_t length);

  void WriteUInt8(uint8_t value);
  void WriteUInt16(uint16_t value);
  void WriteUInt32(uint32_t value);
  void WriteUInt64(uint64_t value);
  void WriteBytes(const char* bytes, size_t length);

  // Returns where `length` bytes may be written and counts them as written.
  // The pointer is valid until the next write or resize.
  char* ReserveWriteBuffer(size_t length);

  // Keeps at most `size` readable bytes, moved to the front.
  void Resize(size_t size);

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;   // capacity
  size_t start_ = 0;  // read position
  size_t end_ = 0;    // one past the last written byte
  ByteOrder order_ = ORDER_NETWORK;
};

}  // namespace zelk

#endif  // NET_BASE_BYTE_BUFFER_H_
