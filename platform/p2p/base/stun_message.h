#ifndef P2P_BASE_STUN_MESSAGE_H_
#define P2P_BASE_STUN_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "p2p/base/stun_address_attribute.h"
#include "p2p/base/stun_attribute.h"
#include "p2p/base/stun_error_code_attribute.h"

namespace cricket {

enum StunMessageType : uint16_t {
  STUN_BINDING_REQUEST = 0x0001,
  STUN_BINDING_INDICATION = 0x0011,
  STUN_BINDING_RESPONSE = 0x0101,
  STUN_BINDING_ERROR_RESPONSE = 0x0111,
};

constexpr uint32_t kStunMagicCookie = 0x2112A442;
constexpr size_t kStunHeaderSize = 20;
constexpr size_t kStunTransactionIdLength = 12;
constexpr size_t kStunMessageIntegritySize = 20;
constexpr uint32_t kStunFingerprintXor = 0x5354554E;

enum class StunParseResult {
  kOk,
  kTooShort,           // fewer bytes than a header
  kNotStun,            // top bits set or wrong magic cookie
  kBadLength,          // length field not a multiple of 4 or not the datagram size
  kTruncatedAttribute, // an attribute runs past the end
  kBadAttribute,       // a known attribute with a value that does not fit
  kBadFingerprint,     // FINGERPRINT present and wrong
  kMisplacedAttribute, // something after FINGERPRINT
};

const char* StunParseResultToString(StunParseResult r);

// A STUN message (RFC 8489) as ICE uses it: header, attributes in order,
// MESSAGE-INTEGRITY (short-term credentials) and FINGERPRINT.
class StunMessage {
 public:
  StunMessage();
  explicit StunMessage(uint16_t type);
  StunMessage(uint16_t type, const std::string& transaction_id);
  StunMessage(const StunMessage& other);
  StunMessage& operator=(const StunMessage& other);
  ~StunMessage();

  uint16_t type() const { return type_; }
  void SetType(uint16_t type) { type_ = type; }
  const std::string& transaction_id() const { return transaction_id_; }
  // False (and unchanged) unless `id` has 12 bytes.
  bool SetTransactionID(const std::string& id);
  static std::string GenerateTransactionId();

  // Class bits of the type (RFC 8489 5).
  bool IsRequest() const { return (type_ & 0x0110) == 0x0000; }
  bool IsIndication() const { return (type_ & 0x0110) == 0x0010; }
  bool IsSuccessResponse() const { return (type_ & 0x0110) == 0x0100; }
  bool IsErrorResponse() const { return (type_ & 0x0110) == 0x0110; }

  // Body length as the header states it once written.
  size_t length() const;

  void AddAttribute(std::unique_ptr<StunAttribute> attr);
  const std::vector<std::unique_ptr<StunAttribute>>& attributes() const { return attrs_; }
  // The first attribute of `type`, nullptr when absent (or of another kind).
  const StunAttribute* GetAttribute(uint16_t type) const;
  const StunUInt32Attribute* GetUInt32(uint16_t type) const;
  const StunUInt64Attribute* GetUInt64(uint16_t type) const;
  const StunByteStringAttribute* GetByteString(uint16_t type) const;
  const StunAddressAttribute* GetAddress(uint16_t type) const;
  const StunErrorCodeAttribute* GetErrorCode() const;
  const StunUInt16ListAttribute* GetUnknownAttributes() const;
  // The ERROR-CODE value, 0 without one.
  int GetErrorCodeValue() const;
  // Types in 0x0000-0x7FFF that were read but are not understood here; a
  // request carrying any gets a 420 answer.
  std::vector<uint16_t> GetNonComprehendedAttributes() const;

  // Appends MESSAGE-INTEGRITY keyed with `key` (the ICE password) over
  // everything so far. False when already present.
  bool AddMessageIntegrity(const std::string& key);
  // Appends FINGERPRINT; nothing may follow it.
  bool AddFingerprint();

  // Parses one datagram. On any failure the message is left empty.
  StunParseResult Read(const uint8_t* data, size_t size);
  // Writes header and attributes with padding.
  void Write(std::string* out) const;

  // For a message that came from Read: whether its MESSAGE-INTEGRITY holds
  // for `password`. False when it has none.
  bool ValidateMessageIntegrity(const std::string& password) const;
  bool has_message_integrity() const;
  bool has_fingerprint() const;

  // Checks on raw bytes, used before parsing to demultiplex a transport.
  static bool ValidateMessageIntegrityOfBytes(const uint8_t* data, size_t size,
                                              const std::string& password);
  static bool ValidateFingerprint(const uint8_t* data, size_t size);
  // A header with zero top bits, the magic cookie and a fitting length.
  static bool IsStunPacket(const uint8_t* data, size_t size);

 private:
  void WriteHeader(std::string* out, size_t body_length) const;
  void WriteAttributes(std::string* out) const;
  void Clear();

  uint16_t type_;
  std::string transaction_id_;
  std::vector<std::unique_ptr<StunAttribute>> attrs_;
  std::vector<uint16_t> non_comprehended_;
  std::string raw_;  // the bytes Read was given
};

}  // namespace cricket

#endif  // P2P_BASE_STUN_MESSAGE_H_
