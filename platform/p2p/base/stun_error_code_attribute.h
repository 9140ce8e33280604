#ifndef P2P_BASE_STUN_ERROR_CODE_ATTRIBUTE_H_
#define P2P_BASE_STUN_ERROR_CODE_ATTRIBUTE_H_

#include "p2p/base/stun_attribute.h"

namespace cricket {

enum StunErrorCode {
  STUN_ERROR_TRY_ALTERNATE = 300,
  STUN_ERROR_BAD_REQUEST = 400,
  STUN_ERROR_UNAUTHORIZED = 401,
  STUN_ERROR_UNKNOWN_ATTRIBUTE = 420,
  STUN_ERROR_STALE_NONCE = 438,
  STUN_ERROR_ROLE_CONFLICT = 487,
  STUN_ERROR_SERVER_ERROR = 500,
};

extern const char STUN_ERROR_REASON_BAD_REQUEST[];
extern const char STUN_ERROR_REASON_UNAUTHORIZED[];
extern const char STUN_ERROR_REASON_UNKNOWN_ATTRIBUTE[];
extern const char STUN_ERROR_REASON_ROLE_CONFLICT[];
extern const char STUN_ERROR_REASON_SERVER_ERROR[];

// ERROR-CODE: class and number (300-699) and a UTF-8 reason phrase.
class StunErrorCodeAttribute : public StunAttribute {
 public:
  explicit StunErrorCodeAttribute(uint16_t type) : StunAttribute(type) {}
  StunErrorCodeAttribute(uint16_t type, int code, const std::string& reason)
      : StunAttribute(type), code_(code), reason_(reason) {}

  int code() const { return code_; }
  void SetCode(int code) { code_ = code; }
  const std::string& reason() const { return reason_; }
  void SetReason(const std::string& r) { reason_ = r; }

  StunAttributeValueType value_type() const override { return STUN_VALUE_ERROR_CODE; }
  size_t length() const override { return 4 + reason_.size(); }
  bool Read(const uint8_t* data, size_t size, const StunMessage& owner) override;
  void Write(std::string* out, const StunMessage& owner) const override;
  std::unique_ptr<StunAttribute> Clone() const override;

 private:
  int code_ = 0;
  std::string reason_;
};

}  // namespace cricket

#endif  // P2P_BASE_STUN_ERROR_CODE_ATTRIBUTE_H_
