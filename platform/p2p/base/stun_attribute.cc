#include "p2p/base/stun_attribute.h"

#include "p2p/base/stun_address_attribute.h"
#include "p2p/base/stun_error_code_attribute.h"

namespace cricket {

using stun_bytes::Get16;
using stun_bytes::Get32;
using stun_bytes::Put16;
using stun_bytes::Put32;

StunAttributeValueType StunValueTypeOf(uint16_t type) {
  switch (type) {
    case STUN_ATTR_MAPPED_ADDRESS:
      return STUN_VALUE_ADDRESS;
    case STUN_ATTR_XOR_MAPPED_ADDRESS:
      return STUN_VALUE_XOR_ADDRESS;
    case STUN_ATTR_PRIORITY:
    case STUN_ATTR_FINGERPRINT:
      return STUN_VALUE_UINT32;
    case STUN_ATTR_ICE_CONTROLLED:
    case STUN_ATTR_ICE_CONTROLLING:
      return STUN_VALUE_UINT64;
    case STUN_ATTR_ERROR_CODE:
      return STUN_VALUE_ERROR_CODE;
    case STUN_ATTR_UNKNOWN_ATTRIBUTES:
      return STUN_VALUE_UINT16_LIST;
    case STUN_ATTR_USE_CANDIDATE:
      return STUN_VALUE_FLAG;
    default:
      return STUN_VALUE_BYTE_STRING;
  }
}

std::unique_ptr<StunAttribute> StunAttribute::Create(uint16_t type) {
  switch (StunValueTypeOf(type)) {
    case STUN_VALUE_ADDRESS:
      return std::make_unique<StunAddressAttribute>(type);
    case STUN_VALUE_XOR_ADDRESS:
      return std::make_unique<StunXorAddressAttribute>(type);
    case STUN_VALUE_UINT32:
      return std::make_unique<StunUInt32Attribute>(type);
    case STUN_VALUE_UINT64:
      return std::make_unique<StunUInt64Attribute>(type);
    case STUN_VALUE_ERROR_CODE:
      return std::make_unique<StunErrorCodeAttribute>(type);
    case STUN_VALUE_UINT16_LIST:
      return std::make_unique<StunUInt16ListAttribute>(type);
    case STUN_VALUE_FLAG:
      return std::make_unique<StunFlagAttribute>(type);
    default:
      return std::make_unique<StunByteStringAttribute>(type);
  }
}

bool StunUInt32Attribute::Read(const uint8_t* data, size_t size, const StunMessage&) {
  if (size != 4) return false;
  value_ = Get32(data);
  return true;
}

void StunUInt32Attribute::Write(std::string* out, const StunMessage&) const {
  Put32(out, value_);
}

std::unique_ptr<StunAttribute> StunUInt32Attribute::Clone() const {
  return std::make_unique<StunUInt32Attribute>(*this);
}

bool StunUInt64Attribute::Read(const uint8_t* data, size_t size, const StunMessage&) {
  if (size != 8) return false;
  value_ = static_cast<uint64_t>(Get32(data)) << 32 | Get32(data + 4);
  return true;
}

void StunUInt64Attribute::Write(std::string* out, const StunMessage&) const {
  Put32(out, static_cast<uint32_t>(value_ >> 32));
  Put32(out, static_cast<uint32_t>(value_));
}

std::unique_ptr<StunAttribute> StunUInt64Attribute::Clone() const {
  return std::make_unique<StunUInt64Attribute>(*this);
}

bool StunByteStringAttribute::Read(const uint8_t* data, size_t size, const StunMessage&) {
  // USERNAME is at most 513 bytes (RFC 8489 14.3); MESSAGE-INTEGRITY is
  // an HMAC-SHA1.
  if (type() == STUN_ATTR_USERNAME && size > 513) return false;
  if (type() == STUN_ATTR_MESSAGE_INTEGRITY && size != 20) return false;
  bytes_.assign(reinterpret_cast<const char*>(data), size);
  return true;
}

void StunByteStringAttribute::Write(std::string* out, const StunMessage&) const {
  out->append(bytes_);
}

std::unique_ptr<StunAttribute> StunByteStringAttribute::Clone() const {
  return std::make_unique<StunByteStringAttribute>(*this);
}

bool StunFlagAttribute::Read(const uint8_t*, size_t size, const StunMessage&) {
  return size == 0;
}

void StunFlagAttribute::Write(std::string*, const StunMessage&) const {}

std::unique_ptr<StunAttribute> StunFlagAttribute::Clone() const {
  return std::make_unique<StunFlagAttribute>(*this);
}

bool StunUInt16ListAttribute::Read(const uint8_t* data, size_t size, const StunMessage&) {
  if (size % 2 != 0) return false;
  values_.clear();
  for (size_t i = 0; i < size; i += 2) values_.push_back(Get16(data + i));
  return true;
}

void StunUInt16ListAttribute::Write(std::string* out, const StunMessage&) const {
  for (uint16_t v : values_) Put16(out, v);
}

std::unique_ptr<StunAttribute> StunUInt16ListAttribute::Clone() const {
  return std::make_unique<StunUInt16ListAttribute>(*this);
}

}  // namespace cricket
