#include "p2p/base/network_enumerator.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <string>

namespace cricket {

namespace {

bool IsLinkLocalV6(const rtc::IPAddress& ip) {
  if (ip.family() != AF_INET6) return false;
  in6_addr a = ip.ipv6_address();
  return a.s6_addr[0] == 0xfe && (a.s6_addr[1] & 0xc0) == 0x80;
}

bool Listed(const NetworkAllowList& allow, const std::string& ifname, const rtc::IPAddress& ip) {
  for (const std::string& e : allow.entries) {
    if (e == ifname || e == ip.ToString()) return true;
  }
  return false;
}

}  // namespace

std::vector<rtc::IPAddress> EnumerateLocalAddresses(const NetworkAllowList& allow) {
  std::vector<rtc::IPAddress> out;
  const int max_ipv6 = allow.disable_ipv6 ? 0 : std::max(allow.max_ipv6_networks, 0);
  int ipv6 = 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || !(it->ifa_flags & IFF_UP)) continue;
    int family = it->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    rtc::IPAddress ip;
    size_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (!rtc::IPFromSockAddr(it->ifa_addr, len, &ip) || IsLinkLocalV6(ip)) continue;
    std::string name = it->ifa_name ? it->ifa_name : "";
    bool ok = allow.entries.empty() ? !(it->ifa_flags & IFF_LOOPBACK) && !rtc::IPIsLoopback(ip)
                                    : Listed(allow, name, ip);
    if (!ok || std::find(out.begin(), out.end(), ip) != out.end()) continue;
    if (family == AF_INET6 && ipv6++ >= max_ipv6) continue;
    out.push_back(ip);
  }
  freeifaddrs(list);
  return out;
}

namespace {

bool StartsWithAny(const std::string& name, std::initializer_list<const char*> prefixes) {
  for (const char* p : prefixes) {
    if (name.compare(0, std::char_traits<char>::length(p), p) == 0) return true;
  }
  return false;
}

}  // namespace

std::string NetworkTypeOfAddress(const rtc::IPAddress& ip) {
  if (rtc::IPIsLoopback(ip)) return "loopback";
  std::string name;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "unknown";
  for (ifaddrs* it = list; it && name.empty(); it = it->ifa_next) {
    if (!it->ifa_addr || !it->ifa_name) continue;
    int family = it->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    rtc::IPAddress found;
    size_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (rtc::IPFromSockAddr(it->ifa_addr, len, &found) && found == ip) name = it->ifa_name;
  }
  freeifaddrs(list);
  if (name.empty()) return "unknown";
  if (StartsWithAny(name, {"lo"})) return "loopback";
  if (StartsWithAny(name, {"wl", "wifi", "ath", "ra"})) return "wifi";
  if (StartsWithAny(name, {"eth", "en", "em", "veth", "br"})) return "ethernet";
  if (StartsWithAny(name, {"rmnet", "ccmni", "wwan", "pdp"})) return "cellular";
  if (StartsWithAny(name, {"tun", "tap", "ppp", "wg", "ipsec", "utun"})) return "vpn";
  return "unknown";
}

}  // namespace cricket
