#include "p2p/base/stun_binding.h"

namespace cricket {

std::string BuildBindingSuccess(const StunMessage& request, const rtc::SocketAddress& mapped,
                                const std::string& local_pwd) {
  StunMessage resp(STUN_BINDING_RESPONSE, request.transaction_id());
  resp.AddAttribute(
      std::make_unique<StunXorAddressAttribute>(STUN_ATTR_XOR_MAPPED_ADDRESS, mapped));
  resp.AddMessageIntegrity(local_pwd);
  resp.AddFingerprint();
  std::string out;
  resp.Write(&out);
  return out;
}

std::string BuildBindingError(const StunMessage& request, int code, const std::string& reason,
                              const std::vector<uint16_t>& unknown,
                              const std::string& local_pwd) {
  StunMessage resp(STUN_BINDING_ERROR_RESPONSE, request.transaction_id());
  resp.AddAttribute(std::make_unique<StunErrorCodeAttribute>(STUN_ATTR_ERROR_CODE, code, reason));
  if (!unknown.empty()) {
    auto list = std::make_unique<StunUInt16ListAttribute>(STUN_ATTR_UNKNOWN_ATTRIBUTES);
    for (uint16_t t : unknown) list->AddType(t);
    resp.AddAttribute(std::move(list));
  }
  if (!local_pwd.empty()) resp.AddMessageIntegrity(local_pwd);
  resp.AddFingerprint();
  std::string out;
  resp.Write(&out);
  return out;
}

}  // namespace cricket
