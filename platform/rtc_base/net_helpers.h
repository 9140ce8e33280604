#ifndef RTC_BASE_NET_HELPERS_H_
#define RTC_BASE_NET_HELPERS_H_

#include <string>
#include <vector>

#include "rtc_base/ip_address.h"

namespace rtc {

// Blocking lookup of `hostname` with getaddrinfo (AI_ADDRCONFIG), for
// `family` AF_INET, AF_INET6 or AF_UNSPEC; when that finds nothing (as on a
// host with only loopback), once more without AI_ADDRCONFIG. Empties
// `addresses`, then appends
// each address once, in the resolver's order. Returns 0 on success, else
// the getaddrinfo error (EAI_*, never 0); see ResolveErrorString. Names
// under the reserved "invalid" domain fail at once (EAI_NONAME) without a
// query.
int ResolveHostname(const std::string& hostname, int family, std::vector<IPAddress>* addresses);

// True for "invalid" and any name under it, in any case, with or without
// the trailing dot.
bool IsReservedInvalidName(const std::string& hostname);

// Text of a ResolveHostname result, for logs.
std::string ResolveErrorString(int error);

}  // namespace rtc

#endif  // RTC_BASE_NET_HELPERS_H_
