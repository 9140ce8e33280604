#ifndef P2P_BASE_STUN_BINDING_H_
#define P2P_BASE_STUN_BINDING_H_

#include <string>
#include <vector>

#include "p2p/base/stun_message.h"

namespace cricket {

// Answers to a Binding request, ready to send.

// Success: XOR-MAPPED-ADDRESS of `mapped`, MESSAGE-INTEGRITY keyed with our
// password, FINGERPRINT.
std::string BuildBindingSuccess(const StunMessage& request, const rtc::SocketAddress& mapped,
                                const std::string& local_pwd);

// Error: ERROR-CODE (and UNKNOWN-ATTRIBUTES for 420). MESSAGE-INTEGRITY
// only when the request's own integrity held (`local_pwd` non-empty).
std::string BuildBindingError(const StunMessage& request, int code, const std::string& reason,
                              const std::vector<uint16_t>& unknown, const std::string& local_pwd);

}  // namespace cricket

#endif  // P2P_BASE_STUN_BINDING_H_
