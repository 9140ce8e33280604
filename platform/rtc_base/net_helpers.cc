#include "rtc_base/net_helpers.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

namespace rtc {

bool IsReservedInvalidName(const std::string& hostname) {
  // The "invalid" top-level domain never resolves; asking a resolver about
  // it only sends the name off the host (placeholder endpoints use it).
  std::string name = hostname;
  if (!name.empty() && name.back() == '.') name.pop_back();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::string kTld = "invalid";
  if (name == kTld) return true;
  return name.size() > kTld.size() &&
         name.compare(name.size() - kTld.size() - 1, kTld.size() + 1, "." + kTld) == 0;
}

int ResolveHostname(const std::string& hostname, int family, std::vector<IPAddress>* addresses) {
  addresses->clear();
  // A name with an embedded NUL would be looked up as its prefix.
  if (hostname.empty() || hostname.find('\0') != std::string::npos) return EAI_NONAME;
  if (IsReservedInvalidName(hostname)) return EAI_NONAME;
  addrinfo hints = {};
  hints.ai_family = family;
  hints.ai_flags = AI_ADDRCONFIG;
  // One entry per address, not one per socket type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  int ret = getaddrinfo(hostname.c_str(), nullptr, &hints, &result);
  if (ret == EAI_NONAME || ret == EAI_NODATA || ret == EAI_ADDRFAMILY) {
    // AI_ADDRCONFIG ignores loopback: on a host (or network namespace) with
    // only loopback it finds nothing, not even "localhost". Ask again
    // without it; this only ever adds answers where there were none.
    hints.ai_flags = 0;
    ret = getaddrinfo(hostname.c_str(), nullptr, &hints, &result);
  }
  if (ret != 0) return ret;
  for (addrinfo* cur = result; cur; cur = cur->ai_next) {
    if (family != AF_UNSPEC && cur->ai_family != family) continue;
    IPAddress ip;
    if (!IPFromSockAddr(cur->ai_addr, cur->ai_addrlen, &ip)) continue;
    if (std::find(addresses->begin(), addresses->end(), ip) == addresses->end()) {
      addresses->push_back(ip);
    }
  }
  freeaddrinfo(result);
  return 0;
}

std::string ResolveErrorString(int error) {
  if (error == 0) return "ok";
  return gai_strerror(error);
}

}  // namespace rtc
