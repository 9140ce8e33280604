#include "p2p/base/stun_message.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include "rtc_base/helpers.h"

namespace cricket {

using stun_bytes::Get16;
using stun_bytes::Get32;
using stun_bytes::Put16;
using stun_bytes::Put32;

namespace {

size_t Padded(size_t n) { return (n + 3) & ~size_t{3}; }

std::string HmacSha1(const std::string& key, const uint8_t* data, size_t size) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int out_len = 0;
  if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data, size, out, &out_len)) {
    return std::string();
  }
  return std::string(reinterpret_cast<char*>(out), out_len);
}

uint32_t StunCrc32(const uint8_t* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, data, static_cast<uInt>(size));
  return static_cast<uint32_t>(crc) ^ kStunFingerprintXor;
}

bool KnownType(uint16_t type) {
  switch (type) {
    case STUN_ATTR_MAPPED_ADDRESS:
    case STUN_ATTR_USERNAME:
    case STUN_ATTR_MESSAGE_INTEGRITY:
    case STUN_ATTR_ERROR_CODE:
    case STUN_ATTR_UNKNOWN_ATTRIBUTES:
    case STUN_ATTR_REALM:
    case STUN_ATTR_NONCE:
    case STUN_ATTR_XOR_MAPPED_ADDRESS:
    case STUN_ATTR_PRIORITY:
    case STUN_ATTR_USE_CANDIDATE:
    case STUN_ATTR_SOFTWARE:
    case STUN_ATTR_FINGERPRINT:
    case STUN_ATTR_ICE_CONTROLLED:
    case STUN_ATTR_ICE_CONTROLLING:
      return true;
    default:
      return false;
  }
}

// Offset of the first attribute of `type` in a well-formed message, 0 when
// absent.
size_t FindAttributeOffset(const uint8_t* data, size_t size, uint16_t type) {
  size_t pos = kStunHeaderSize;
  while (pos + 4 <= size) {
    uint16_t t = Get16(data + pos);
    size_t len = Get16(data + pos + 2);
    if (pos + 4 + len > size) return 0;
    if (t == type) return pos;
    pos += 4 + Padded(len);
  }
  return 0;
}

}  // namespace

const char* StunParseResultToString(StunParseResult r) {
  switch (r) {
    case StunParseResult::kOk:
      return "ok";
    case StunParseResult::kTooShort:
      return "shorter than a STUN header";
    case StunParseResult::kNotStun:
      return "not a STUN message";
    case StunParseResult::kBadLength:
      return "length field does not match the datagram";
    case StunParseResult::kTruncatedAttribute:
      return "attribute runs past the end";
    case StunParseResult::kBadAttribute:
      return "malformed attribute value";
    case StunParseResult::kBadFingerprint:
      return "FINGERPRINT mismatch";
    case StunParseResult::kMisplacedAttribute:
      return "attribute after FINGERPRINT";
  }
  return "";
}

StunMessage::StunMessage() : StunMessage(0) {}

StunMessage::StunMessage(uint16_t type) : StunMessage(type, GenerateTransactionId()) {}

StunMessage::StunMessage(uint16_t type, const std::string& transaction_id)
    : type_(type), transaction_id_(transaction_id) {
  if (transaction_id_.size() != kStunTransactionIdLength) {
    transaction_id_ = GenerateTransactionId();
  }
}

StunMessage::StunMessage(const StunMessage& other) { *this = other; }

StunMessage& StunMessage::operator=(const StunMessage& other) {
  if (this == &other) return *this;
  type_ = other.type_;
  transaction_id_ = other.transaction_id_;
  attrs_.clear();
  for (const auto& a : other.attrs_) attrs_.push_back(a->Clone());
  non_comprehended_ = other.non_comprehended_;
  raw_ = other.raw_;
  return *this;
}

StunMessage::~StunMessage() = default;

bool StunMessage::SetTransactionID(const std::string& id) {
  if (id.size() != kStunTransactionIdLength) return false;
  transaction_id_ = id;
  return true;
}

std::string StunMessage::GenerateTransactionId() {
  std::string id;
  for (size_t i = 0; i < kStunTransactionIdLength; i += 4) {
    uint32_t r = rtc::CreateRandomId();
    id.append(reinterpret_cast<const char*>(&r), 4);
  }
  return id;
}

size_t StunMessage::length() const {
  size_t n = 0;
  for (const auto& a : attrs_) n += 4 + Padded(a->length());
  return n;
}

void StunMessage::AddAttribute(std::unique_ptr<StunAttribute> attr) {
  raw_.clear();  // the bytes no longer describe this message
  attrs_.push_back(std::move(attr));
}

const StunAttribute* StunMessage::GetAttribute(uint16_t type) const {
  for (const auto& a : attrs_) {
    if (a->type() == type) return a.get();
  }
  return nullptr;
}

const StunUInt32Attribute* StunMessage::GetUInt32(uint16_t type) const {
  const StunAttribute* a = GetAttribute(type);
  return a && a->value_type() == STUN_VALUE_UINT32 ? static_cast<const StunUInt32Attribute*>(a)
                                                   : nullptr;
}

const StunUInt64Attribute* StunMessage::GetUInt64(uint16_t type) const {
  const StunAttribute* a = GetAttribute(type);
  return a && a->value_type() == STUN_VALUE_UINT64 ? static_cast<const StunUInt64Attribute*>(a)
                                                   : nullptr;
}

const StunByteStringAttribute* StunMessage::GetByteString(uint16_t type) const {
  const StunAttribute* a = GetAttribute(type);
  return a && a->value_type() == STUN_VALUE_BYTE_STRING
             ? static_cast<const StunByteStringAttribute*>(a)
             : nullptr;
}

const StunAddressAttribute* StunMessage::GetAddress(uint16_t type) const {
  const StunAttribute* a = GetAttribute(type);
  return a && (a->value_type() == STUN_VALUE_ADDRESS || a->value_type() == STUN_VALUE_XOR_ADDRESS)
             ? static_cast<const StunAddressAttribute*>(a)
             : nullptr;
}

const StunErrorCodeAttribute* StunMessage::GetErrorCode() const {
  const StunAttribute* a = GetAttribute(STUN_ATTR_ERROR_CODE);
  return a && a->value_type() == STUN_VALUE_ERROR_CODE
             ? static_cast<const StunErrorCodeAttribute*>(a)
             : nullptr;
}

const StunUInt16ListAttribute* StunMessage::GetUnknownAttributes() const {
  const StunAttribute* a = GetAttribute(STUN_ATTR_UNKNOWN_ATTRIBUTES);
  return a && a->value_type() == STUN_VALUE_UINT16_LIST
             ? static_cast<const StunUInt16ListAttribute*>(a)
             : nullptr;
}

int StunMessage::GetErrorCodeValue() const {
  const StunErrorCodeAttribute* e = GetErrorCode();
  return e ? e->code() : 0;
}

std::vector<uint16_t> StunMessage::GetNonComprehendedAttributes() const {
  return non_comprehended_;
}

bool StunMessage::has_message_integrity() const {
  return GetAttribute(STUN_ATTR_MESSAGE_INTEGRITY) != nullptr;
}

bool StunMessage::has_fingerprint() const {
  return GetAttribute(STUN_ATTR_FINGERPRINT) != nullptr;
}

void StunMessage::WriteHeader(std::string* out, size_t body_length) const {
  Put16(out, type_);
  Put16(out, static_cast<uint16_t>(body_length));
  Put32(out, kStunMagicCookie);
  out->append(transaction_id_);
}

void StunMessage::WriteAttributes(std::string* out) const {
  for (const auto& a : attrs_) {
    Put16(out, a->type());
    Put16(out, static_cast<uint16_t>(a->length()));
    a->Write(out, *this);
    out->append(Padded(a->length()) - a->length(), '\0');
  }
}

void StunMessage::Write(std::string* out) const {
  out->clear();
  WriteHeader(out, length());
  WriteAttributes(out);
}

bool StunMessage::AddMessageIntegrity(const std::string& key) {
  if (has_message_integrity() || has_fingerprint()) return false;
  // The HMAC covers the message with its length already counting the
  // MESSAGE-INTEGRITY attribute itself.
  std::string bytes;
  WriteHeader(&bytes, length() + 4 + kStunMessageIntegritySize);
  WriteAttributes(&bytes);
  std::string mac =
      HmacSha1(key, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (mac.size() != kStunMessageIntegritySize) return false;
  AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_MESSAGE_INTEGRITY, mac));
  return true;
}

bool StunMessage::AddFingerprint() {
  if (has_fingerprint()) return false;
  std::string bytes;
  WriteHeader(&bytes, length() + 8);
  WriteAttributes(&bytes);
  uint32_t crc = StunCrc32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  AddAttribute(std::make_unique<StunUInt32Attribute>(STUN_ATTR_FINGERPRINT, crc));
  return true;
}

void StunMessage::Clear() {
  type_ = 0;
  attrs_.clear();
  non_comprehended_.clear();
  raw_.clear();
}

bool StunMessage::IsStunPacket(const uint8_t* data, size_t size) {
  if (size < kStunHeaderSize || (data[0] & 0xC0) != 0) return false;
  if (Get32(data + 4) != kStunMagicCookie) return false;
  size_t len = Get16(data + 2);
  return len % 4 == 0 && kStunHeaderSize + len == size;
}

StunParseResult StunMessage::Read(const uint8_t* data, size_t size) {
  Clear();
  if (size < kStunHeaderSize) return StunParseResult::kTooShort;
  if ((data[0] & 0xC0) != 0 || Get32(data + 4) != kStunMagicCookie) {
    return StunParseResult::kNotStun;
  }
  size_t body = Get16(data + 2);
  if (body % 4 != 0 || kStunHeaderSize + body != size) return StunParseResult::kBadLength;

  uint16_t type = Get16(data);
  std::string tid(reinterpret_cast<const char*>(data + 8), kStunTransactionIdLength);
  transaction_id_ = tid;  // XOR addresses read it
  std::vector<std::unique_ptr<StunAttribute>> attrs;
  std::vector<uint16_t> non_comprehended;
  bool after_integrity = false;
  bool after_fingerprint = false;
  size_t pos = kStunHeaderSize;
  while (pos < size) {
    if (pos + 4 > size) return Clear(), StunParseResult::kTruncatedAttribute;
    uint16_t attr_type = Get16(data + pos);
    size_t len = Get16(data + pos + 2);
    const uint8_t* value = data + pos + 4;
    if (pos + 4 + Padded(len) > size) return Clear(), StunParseResult::kTruncatedAttribute;
    if (after_fingerprint) return Clear(), StunParseResult::kMisplacedAttribute;
    if (attr_type == STUN_ATTR_FINGERPRINT) {
      if (len != 4) return Clear(), StunParseResult::kBadAttribute;
      if (pos + 8 != size) return Clear(), StunParseResult::kMisplacedAttribute;
      if (Get32(value) != StunCrc32(data, pos)) return Clear(), StunParseResult::kBadFingerprint;
      after_fingerprint = true;
    } else if (after_integrity) {
      // Only FINGERPRINT may follow MESSAGE-INTEGRITY; others are ignored.
      pos += 4 + Padded(len);
      continue;
    }
    std::unique_ptr<StunAttribute> attr = StunAttribute::Create(attr_type);
    if (!attr->Read(value, len, *this)) return Clear(), StunParseResult::kBadAttribute;
    if (!KnownType(attr_type) && IsComprehensionRequired(attr_type)) {
      non_comprehended.push_back(attr_type);
    }
    if (attr_type == STUN_ATTR_MESSAGE_INTEGRITY) after_integrity = true;
    attrs.push_back(std::move(attr));
    pos += 4 + Padded(len);
  }
  type_ = type;
  attrs_ = std::move(attrs);
  non_comprehended_ = std::move(non_comprehended);
  raw_.assign(reinterpret_cast<const char*>(data), size);
  return StunParseResult::kOk;
}

bool StunMessage::ValidateMessageIntegrity(const std::string& password) const {
  if (raw_.empty()) return false;
  return ValidateMessageIntegrityOfBytes(reinterpret_cast<const uint8_t*>(raw_.data()),
                                         raw_.size(), password);
}

bool StunMessage::ValidateMessageIntegrityOfBytes(const uint8_t* data, size_t size,
                                                  const std::string& password) {
  if (!IsStunPacket(data, size)) return false;
  size_t mi = FindAttributeOffset(data, size, STUN_ATTR_MESSAGE_INTEGRITY);
  if (mi == 0 || Get16(data + mi + 2) != kStunMessageIntegritySize) return false;
  if (mi + 4 + kStunMessageIntegritySize > size) return false;
  std::string covered(reinterpret_cast<const char*>(data), mi);
  size_t adjusted = mi + 4 + kStunMessageIntegritySize - kStunHeaderSize;
  covered[2] = static_cast<char>(adjusted >> 8);
  covered[3] = static_cast<char>(adjusted & 0xFF);
  std::string mac =
      HmacSha1(password, reinterpret_cast<const uint8_t*>(covered.data()), covered.size());
  return mac.size() == kStunMessageIntegritySize &&
         CRYPTO_memcmp(mac.data(), data + mi + 4, kStunMessageIntegritySize) == 0;
}

bool StunMessage::ValidateFingerprint(const uint8_t* data, size_t size) {
  if (!IsStunPacket(data, size) || size < kStunHeaderSize + 8) return false;
  size_t pos = size - 8;
  if (Get16(data + pos) != STUN_ATTR_FINGERPRINT || Get16(data + pos + 2) != 4) return false;
  return Get32(data + pos + 4) == StunCrc32(data, pos);
}

}  // namespace cricket
