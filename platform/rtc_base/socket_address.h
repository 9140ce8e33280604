#ifndef RTC_BASE_SOCKET_ADDRESS_H_
#define RTC_BASE_SOCKET_ADDRESS_H_

#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "rtc_base/ip_address.h"

namespace rtc {

// A host and a port. The host is an IP address, a name, or both: a name
// with no address yet is "unresolved" and sockets resolve it on Connect.
class SocketAddress {
 public:
  SocketAddress();
  // `hostname` may be a name or IP text ("127.0.0.1", "::1").
  SocketAddress(const std::string& hostname, int port);
  SocketAddress(uint32_t ip_as_host_order_integer, int port);
  SocketAddress(const IPAddress& ip, int port);

  void Clear();

  // True when nothing is set: no host, no address and port 0.
  bool IsNil() const;
  // True when an address (not "any") and a non-zero port are set.
  bool IsComplete() const;

  // Sets the host from text: IP text sets the address, a name clears it.
  void SetIP(const std::string& hostname);
  void SetIP(const IPAddress& ip);
  void SetIP(uint32_t ip_as_host_order_integer);
  // Sets the address found for the name, keeping the name.
  void SetResolvedIP(const IPAddress& ip);
  // Ports outside 0..65535 are refused (false, port unchanged).
  bool SetPort(int port);

  const std::string& hostname() const { return hostname_; }
  const IPAddress& ipaddr() const { return ip_; }
  uint32_t ip() const { return ip_.v4AddressAsHostOrderInteger(); }
  int family() const { return ip_.family(); }
  int port() const { return port_; }
  int scope_id() const { return scope_id_; }
  void SetScopeID(int id) { scope_id_ = id; }

  // A name with no address yet.
  bool IsUnresolvedIP() const;
  bool IsLoopbackIP() const;
  bool IsAnyIP() const;

  // The host as a URI shows it: the name, or the address with IPv6 in
  // brackets.
  std::string HostAsURIString() const;
  std::string PortAsString() const;
  // "host:port", IPv6 hosts in brackets.
  std::string ToString() const;

  // Parses "host:port", "1.2.3.4:port" or "[v6]:port". The port must be a
  // decimal number of at most 65535. False and *this unchanged otherwise.
  bool FromString(const std::string& text);

  // Two addresses are equal when their addresses (or, both unresolved,
  // their names) and ports are.
  bool operator==(const SocketAddress& other) const;
  bool operator!=(const SocketAddress& other) const { return !(*this == other); }
  bool operator<(const SocketAddress& other) const;
  bool EqualIPs(const SocketAddress& other) const;
  bool EqualPorts(const SocketAddress& other) const { return port_ == other.port_; }

  // Writes the address as a sockaddr_in or sockaddr_in6 and returns its
  // length; 0 (nothing written) without an address.
  size_t ToSockAddrStorage(sockaddr_storage* out) const;
  // The same, but an IPv4 address is written as ::ffff:a.b.c.d, for IPv6
  // sockets that reach IPv4 peers.
  size_t ToDualStackSockAddrStorage(sockaddr_storage* out) const;

 private:
  std::string hostname_;
  IPAddress ip_;
  uint16_t port_;
  int scope_id_;
  bool literal_;  // hostname_ is the text of ip_
};

// Reads a sockaddr_in or sockaddr_in6; a v4-mapped IPv6 address stays IPv6.
bool SocketAddressFromSockAddrStorage(const sockaddr_storage& addr, SocketAddress* out);

// The sockets' "no address" value for a family: any address, port 0.
SocketAddress EmptySocketAddressWithFamily(int family);

}  // namespace rtc

#endif  // RTC_BASE_SOCKET_ADDRESS_H_
