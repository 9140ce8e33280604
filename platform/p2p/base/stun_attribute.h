#ifndef P2P_BASE_STUN_ATTRIBUTE_H_
#define P2P_BASE_STUN_ATTRIBUTE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cricket {

// Attribute types (RFC 8489 18.3, RFC 8445 16.1).
enum StunAttributeType : uint16_t {
  STUN_ATTR_MAPPED_ADDRESS = 0x0001,
  STUN_ATTR_USERNAME = 0x0006,
  STUN_ATTR_MESSAGE_INTEGRITY = 0x0008,
  STUN_ATTR_ERROR_CODE = 0x0009,
  STUN_ATTR_UNKNOWN_ATTRIBUTES = 0x000A,
  STUN_ATTR_REALM = 0x0014,
  STUN_ATTR_NONCE = 0x0015,
  STUN_ATTR_XOR_MAPPED_ADDRESS = 0x0020,
  STUN_ATTR_PRIORITY = 0x0024,
  STUN_ATTR_USE_CANDIDATE = 0x0025,
  STUN_ATTR_SOFTWARE = 0x8022,
  STUN_ATTR_FINGERPRINT = 0x8028,
  STUN_ATTR_ICE_CONTROLLED = 0x8029,
  STUN_ATTR_ICE_CONTROLLING = 0x802A,
};

enum StunAttributeValueType {
  STUN_VALUE_UNKNOWN,
  STUN_VALUE_ADDRESS,
  STUN_VALUE_XOR_ADDRESS,
  STUN_VALUE_UINT32,
  STUN_VALUE_UINT64,
  STUN_VALUE_BYTE_STRING,
  STUN_VALUE_ERROR_CODE,
  STUN_VALUE_UINT16_LIST,
  STUN_VALUE_FLAG,
};

// The value kind of a known attribute type; BYTE_STRING for unknown ones,
// whose bytes are kept as they came.
StunAttributeValueType StunValueTypeOf(uint16_t type);

// Types 0x0000-0x7FFF must be understood by the receiver (RFC 8489 14).
inline bool IsComprehensionRequired(uint16_t type) { return type < 0x8000; }

class StunMessage;

// One TLV of a STUN message. Reading gets the value bytes only (the header
// is read by the message); writing appends the value without padding.
class StunAttribute {
 public:
  virtual ~StunAttribute() = default;

  uint16_t type() const { return type_; }
  virtual StunAttributeValueType value_type() const = 0;
  // Length of the value in bytes, before padding.
  virtual size_t length() const = 0;
  // False when the value does not fit the attribute's grammar. `owner` gives
  // the transaction id that XOR addresses depend on.
  virtual bool Read(const uint8_t* data, size_t size, const StunMessage& owner) = 0;
  virtual void Write(std::string* out, const StunMessage& owner) const = 0;
  virtual std::unique_ptr<StunAttribute> Clone() const = 0;

  // An empty attribute of the right class for `type`.
  static std::unique_ptr<StunAttribute> Create(uint16_t type);

 protected:
  explicit StunAttribute(uint16_t type) : type_(type) {}

 private:
  uint16_t type_;
};

class StunUInt32Attribute : public StunAttribute {
 public:
  explicit StunUInt32Attribute(uint16_t type, uint32_t value = 0)
      : StunAttribute(type), value_(value) {}
  uint32_t value() const { return value_; }
  void SetValue(uint32_t v) { value_ = v; }
  StunAttributeValueType value_type() const override { return STUN_VALUE_UINT32; }
  size_t length() const override { return 4; }
  bool Read(const uint8_t* data, size_t size, const StunMessage& owner) override;
  void Write(std::string* out, const StunMessage& owner) const override;
  std::unique_ptr<StunAttribute> Clone() const override;

 private:
  uint32_t value_;
};

class StunUInt64Attribute : public StunAttribute {
 public:
  explicit StunUInt64Attribute(uint16_t type, uint64_t value = 0)
      : StunAttribute(type), value_(value) {}
  uint64_t value() const { return value_; }
  void SetValue(uint64_t v) { value_ = v; }
  StunAttributeValueType value_type() const override { return STUN_VALUE_UINT64; }
  size_t length() const override { return 8; }
  bool Read(const uint8_t* data, size_t size, const StunMessage& owner) override;
  void Write(std::string* out, const StunMessage& owner) const override;
  std::unique_ptr<StunAttribute> Clone() const override;

 private:
  uint64_t value_;
};

// USERNAME, SOFTWARE, MESSAGE-INTEGRITY and every attribute we do not know.
class StunByteStringAttribute : public StunAttribute {
 public:
  explicit StunByteStringAttribute(uint16_t type, const std::string& bytes = "")
      : StunAttribute(type), bytes_(bytes) {}
  const std::string& string_view() const { return bytes_; }
  void CopyBytes(const std::string& bytes) { bytes_ = bytes; }
  StunAttributeValueType value_type() const override { return STUN_VALUE_BYTE_STRING; }
  size_t length() const override { return bytes_.size(); }
  bool Read(const uint8_t* data, size_t size, const StunMessage& owner) override;
  void Write(std::string* out, const StunMessage& owner) const override;
  std::unique_ptr<StunAttribute> Clone() const override;

 private:
  std::string bytes_;
};

// An attribute whose presence is its meaning (USE-CANDIDATE).
class StunFlagAttribute : public StunAttribute {
 public:
  explicit StunFlagAttribute(uint16_t type) : StunAttribute(type) {}
  StunAttributeValueType value_type() const override { return STUN_VALUE_FLAG; }
  size_t length() const override { return 0; }
  bool Read(const uint8_t* data, size_t size, const StunMessage& owner) override;
  void Write(std::string* out, const StunMessage& owner) const override;
  std::unique_ptr<StunAttribute> Clone() const override;
};

// UNKNOWN-ATTRIBUTES: the types a request carried that we do not understand.
class StunUInt16ListAttribute : public StunAttribute {
 public:
  explicit StunUInt16ListAttribute(uint16_t type) : StunAttribute(type) {}
  const std::vector<uint16_t>& values() const { return values_; }
  void AddType(uint16_t t) { values_.push_back(t); }
  StunAttributeValueType value_type() const override { return STUN_VALUE_UINT16_LIST; }
  size_t length() const override { return values_.size() * 2; }
  bool Read(const uint8_t* data, size_t size, const StunMessage& owner) override;
  void Write(std::string* out, const StunMessage& owner) const override;
  std::unique_ptr<StunAttribute> Clone() const override;

 private:
  std::vector<uint16_t> values_;
};

namespace stun_bytes {
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void Put16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v >> 8));
  out->push_back(static_cast<char>(v));
}
inline void Put32(std::string* out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v >> 16));
  Put16(out, static_cast<uint16_t>(v));
}
}  // namespace stun_bytes

}  // namespace cricket

#endif  // P2P_BASE_STUN_ATTRIBUTE_H_
