#include "rtc_base/ip_address.h"

#include <arpa/inet.h>

#include <cstring>

namespace rtc {

IPAddress::IPAddress() : family_(AF_UNSPEC) { std::memset(&u_, 0, sizeof(u_)); }

IPAddress::IPAddress(const in_addr& ip4) : family_(AF_INET) {
  std::memset(&u_, 0, sizeof(u_));
  u_.ip4 = ip4;
}

IPAddress::IPAddress(const in6_addr& ip6) : family_(AF_INET6) { u_.ip6 = ip6; }

IPAddress::IPAddress(uint32_t ip_in_host_byte_order) : family_(AF_INET) {
  std::memset(&u_, 0, sizeof(u_));
  u_.ip4.s_addr = htonl(ip_in_host_byte_order);
}

in_addr IPAddress::ipv4_address() const {
  if (family_ == AF_INET) return u_.ip4;
  in_addr none;
  none.s_addr = 0;
  return none;
}

in6_addr IPAddress::ipv6_address() const {
  if (family_ == AF_INET6) return u_.ip6;
  return in6addr_any;
}

size_t IPAddress::Size() const {
  switch (family_) {
    case AF_INET:
      return sizeof(in_addr);
    case AF_INET6:
      return sizeof(in6_addr);
    default:
      return 0;
  }
}

std::string IPAddress::ToString() const {
  char buf[INET6_ADDRSTRLEN] = {0};
  if (family_ != AF_INET && family_ != AF_INET6) return std::string();
  if (!inet_ntop(family_, &u_, buf, sizeof(buf))) return std::string();
  return buf;
}

uint32_t IPAddress::v4AddressAsHostOrderInteger() const {
  return family_ == AF_INET ? ntohl(u_.ip4.s_addr) : 0;
}

bool IPAddress::operator==(const IPAddress& other) const {
  if (family_ != other.family_) return false;
  return std::memcmp(&u_, &other.u_, Size()) == 0;
}

bool IPAddress::operator<(const IPAddress& other) const {
  if (family_ != other.family_) return family_ < other.family_;
  return std::memcmp(&u_, &other.u_, Size()) < 0;
}

bool IPFromString(const std::string& text, IPAddress* out) {
  // inet_pton stops at NUL; a string holding one must not parse as its prefix.
  if (text.find('\0') != std::string::npos) return false;
  in_addr v4;
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    *out = IPAddress(v4);
    return true;
  }
  in6_addr v6;
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    *out = IPAddress(v6);
    return true;
  }
  return false;
}

bool IPFromSockAddr(const sockaddr* addr, size_t len, IPAddress* out) {
  if (!addr) return false;
  if (addr->sa_family == AF_INET && len >= sizeof(sockaddr_in)) {
    *out = IPAddress(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr);
    return true;
  }
  if (addr->sa_family == AF_INET6 && len >= sizeof(sockaddr_in6)) {
    *out = IPAddress(reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr);
    return true;
  }
  return false;
}

bool IPIsAny(const IPAddress& ip) {
  switch (ip.family()) {
    case AF_INET:
      return ip.v4AddressAsHostOrderInteger() == INADDR_ANY;
    case AF_INET6: {
      in6_addr a = ip.ipv6_address();
      return IN6_IS_ADDR_UNSPECIFIED(&a);
    }
    default:
      return false;
  }
}

bool IPIsLoopback(const IPAddress& ip) {
  switch (ip.family()) {
    case AF_INET:
      return (ip.v4AddressAsHostOrderInteger() >> 24) == 127;
    case AF_INET6: {
      in6_addr a = ip.ipv6_address();
      return IN6_IS_ADDR_LOOPBACK(&a);
    }
    default:
      return false;
  }
}

bool IPIsUnspec(const IPAddress& ip) { return ip.family() == AF_UNSPEC; }

bool IPIsV4Mapped(const IPAddress& ip) {
  if (ip.family() != AF_INET6) return false;
  in6_addr a = ip.ipv6_address();
  return IN6_IS_ADDR_V4MAPPED(&a);
}

IPAddress GetLoopbackIP(int family) {
  if (family == AF_INET) return IPAddress(static_cast<uint32_t>(INADDR_LOOPBACK));
  if (family == AF_INET6) return IPAddress(in6addr_loopback);
  return IPAddress();
}

IPAddress GetAnyIP(int family) {
  if (family == AF_INET) return IPAddress(static_cast<uint32_t>(INADDR_ANY));
  if (family == AF_INET6) return IPAddress(in6addr_any);
  return IPAddress();
}

}  // namespace rtc
