#include "p2p/base/stun_error_code_attribute.h"

namespace cricket {

const char STUN_ERROR_REASON_BAD_REQUEST[] = "Bad Request";
const char STUN_ERROR_REASON_UNAUTHORIZED[] = "Unauthorized";
const char STUN_ERROR_REASON_UNKNOWN_ATTRIBUTE[] = "Unknown Attribute";
const char STUN_ERROR_REASON_ROLE_CONFLICT[] = "Role Conflict";
const char STUN_ERROR_REASON_SERVER_ERROR[] = "Server Error";

bool StunErrorCodeAttribute::Read(const uint8_t* data, size_t size, const StunMessage&) {
  // The reason phrase is at most 763 bytes (RFC 8489 14.8).
  if (size < 4 || size > 4 + 763) return false;
  int cls = data[2] & 0x7;
  int number = data[3];
  if (cls < 3 || cls > 6 || number > 99) return false;
  code_ = cls * 100 + number;
  reason_.assign(reinterpret_cast<const char*>(data + 4), size - 4);
  return true;
}

void StunErrorCodeAttribute::Write(std::string* out, const StunMessage&) const {
  out->push_back(0);
  out->push_back(0);
  out->push_back(static_cast<char>(code_ / 100));
  out->push_back(static_cast<char>(code_ % 100));
  out->append(reason_);
}

std::unique_ptr<StunAttribute> StunErrorCodeAttribute::Clone() const {
  return std::make_unique<StunErrorCodeAttribute>(*this);
}

}  // namespace cricket
