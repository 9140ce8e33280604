#include "rtc_base/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace rtc {
namespace {

constexpr int kMaxPort = 65535;

// A decimal port of 1 to 5 digits, at most 65535.
bool ParsePort(const std::string& text, int* port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxPort) return false;
  *port = value;
  return true;
}

// Host names reach the resolver and log lines; control bytes and spaces
// have no place in them.
bool IsPlausibleHost(const std::string& host) {
  if (host.empty()) return false;
  for (unsigned char c : host) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

SocketAddress::SocketAddress() { Clear(); }

SocketAddress::SocketAddress(const std::string& hostname, int port) : SocketAddress() {
  SetIP(hostname);
  SetPort(port);
}

SocketAddress::SocketAddress(uint32_t ip_as_host_order_integer, int port) : SocketAddress() {
  SetIP(IPAddress(ip_as_host_order_integer));
  SetPort(port);
}

SocketAddress::SocketAddress(const IPAddress& ip, int port) : SocketAddress() {
  SetIP(ip);
  SetPort(port);
}

void SocketAddress::Clear() {
  hostname_.clear();
  ip_ = IPAddress();
  port_ = 0;
  scope_id_ = 0;
  literal_ = false;
}

bool SocketAddress::IsNil() const { return hostname_.empty() && IPIsUnspec(ip_) && port_ == 0; }

bool SocketAddress::IsComplete() const { return !IPIsUnspec(ip_) && !IPIsAny(ip_) && port_ != 0; }

void SocketAddress::SetIP(const std::string& hostname) {
  hostname_ = hostname;
  IPAddress ip;
  literal_ = IPFromString(hostname, &ip);
  ip_ = literal_ ? ip : IPAddress();
  scope_id_ = 0;
}

void SocketAddress::SetIP(const IPAddress& ip) {
  hostname_.clear();
  literal_ = false;
  ip_ = ip;
  scope_id_ = 0;
}

void SocketAddress::SetIP(uint32_t ip_as_host_order_integer) {
  SetIP(IPAddress(ip_as_host_order_integer));
}

void SocketAddress::SetResolvedIP(const IPAddress& ip) {
  ip_ = ip;
  scope_id_ = 0;
}

bool SocketAddress::SetPort(int port) {
  if (port < 0 || port > kMaxPort) return false;
  port_ = static_cast<uint16_t>(port);
  return true;
}

bool SocketAddress::IsUnresolvedIP() const {
  return IPIsUnspec(ip_) && !literal_ && !hostname_.empty();
}

bool SocketAddress::IsLoopbackIP() const {
  return IPIsLoopback(ip_) || (IPIsUnspec(ip_) && hostname_ == "localhost");
}

bool SocketAddress::IsAnyIP() const { return IPIsAny(ip_); }

std::string SocketAddress::HostAsURIString() const {
  if (!hostname_.empty() && !literal_) return hostname_;
  if (ip_.family() == AF_INET6) return "[" + ip_.ToString() + "]";
  if (!IPIsUnspec(ip_)) return ip_.ToString();
  return hostname_;
}

std::string SocketAddress::PortAsString() const { return std::to_string(port_); }

std::string SocketAddress::ToString() const { return HostAsURIString() + ":" + PortAsString(); }

bool SocketAddress::FromString(const std::string& text) {
  std::string host;
  int port = 0;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close == std::string::npos) return false;
    host = text.substr(1, close - 1);
    IPAddress ip;
    if (!IPFromString(host, &ip) || ip.family() != AF_INET6) return false;
    std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':' || !ParsePort(rest.substr(1), &port)) return false;
    }
  } else {
    size_t colon = text.find(':');
    if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
      // More than one colon: only a bare IPv6 address, without a port.
      IPAddress ip;
      if (!IPFromString(text, &ip)) return false;
      host = text;
    } else if (colon != std::string::npos) {
      host = text.substr(0, colon);
      if (!ParsePort(text.substr(colon + 1), &port)) return false;
    } else {
      host = text;
    }
  }
  if (!IsPlausibleHost(host)) return false;
  SetIP(host);
  SetPort(port);
  return true;
}

bool SocketAddress::EqualIPs(const SocketAddress& other) const {
  return ip_ == other.ip_ && (!IPIsUnspec(ip_) || hostname_ == other.hostname_);
}

bool SocketAddress::operator==(const SocketAddress& other) const {
  return EqualIPs(other) && EqualPorts(other);
}

bool SocketAddress::operator<(const SocketAddress& other) const {
  if (ip_ != other.ip_) return ip_ < other.ip_;
  if (IPIsUnspec(ip_) && hostname_ != other.hostname_) return hostname_ < other.hostname_;
  return port_ < other.port_;
}

size_t SocketAddress::ToSockAddrStorage(sockaddr_storage* out) const {
  std::memset(out, 0, sizeof(*out));
  if (ip_.family() == AF_INET) {
    auto* sin = reinterpret_cast<sockaddr_in*>(out);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(port_);
    sin->sin_addr = ip_.ipv4_address();
    return sizeof(sockaddr_in);
  }
  if (ip_.family() == AF_INET6) {
    auto* sin6 = reinterpret_cast<sockaddr_in6*>(out);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_port = htons(port_);
    sin6->sin6_addr = ip_.ipv6_address();
    sin6->sin6_scope_id = static_cast<uint32_t>(scope_id_);
    return sizeof(sockaddr_in6);
  }
  return 0;
}

size_t SocketAddress::ToDualStackSockAddrStorage(sockaddr_storage* out) const {
  if (ip_.family() != AF_INET) return ToSockAddrStorage(out);
  std::memset(out, 0, sizeof(*out));
  auto* sin6 = reinterpret_cast<sockaddr_in6*>(out);
  sin6->sin6_family = AF_INET6;
  sin6->sin6_port = htons(port_);
  in_addr v4 = ip_.ipv4_address();
  sin6->sin6_addr.s6_addr[10] = 0xFF;
  sin6->sin6_addr.s6_addr[11] = 0xFF;
  std::memcpy(&sin6->sin6_addr.s6_addr[12], &v4, sizeof(v4));
  return sizeof(sockaddr_in6);
}

bool SocketAddressFromSockAddrStorage(const sockaddr_storage& addr, SocketAddress* out) {
  if (addr.ss_family == AF_INET) {
    const auto& sin = reinterpret_cast<const sockaddr_in&>(addr);
    *out = SocketAddress(IPAddress(sin.sin_addr), ntohs(sin.sin_port));
    return true;
  }
  if (addr.ss_family == AF_INET6) {
    const auto& sin6 = reinterpret_cast<const sockaddr_in6&>(addr);
    *out = SocketAddress(IPAddress(sin6.sin6_addr), ntohs(sin6.sin6_port));
    out->SetScopeID(static_cast<int>(sin6.sin6_scope_id));
    return true;
  }
  return false;
}

SocketAddress EmptySocketAddressWithFamily(int family) {
  if (family == AF_INET || family == AF_INET6) return SocketAddress(GetAnyIP(family), 0);
  return SocketAddress();
}

}  // namespace rtc
