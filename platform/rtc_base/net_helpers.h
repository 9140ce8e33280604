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
// the getaddrinfo error (EAI_*, never 0); see ResolveErrorString.
int ResolveHostname(const std::string& hostname, int family, std::vector<IPAddress>* addresses);

// Text of a ResolveHostname result, for logs.
std::string ResolveErrorString(int error);

}  // namespace rtc

#endif  // RTC_BASE_NET_HELPERS_H_
