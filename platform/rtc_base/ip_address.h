#ifndef RTC_BASE_IP_ADDRESS_H_
#define RTC_BASE_IP_ADDRESS_H_

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace rtc {

// An IPv4 or IPv6 address, or none (family AF_UNSPEC). Values are kept in
// network byte order, as the socket calls take them.
class IPAddress {
 public:
  IPAddress();
  explicit IPAddress(const in_addr& ip4);
  explicit IPAddress(const in6_addr& ip6);
  // An IPv4 address given in host byte order, e.g. 0x7F000001 for 127.0.0.1.
  explicit IPAddress(uint32_t ip_in_host_byte_order);

  int family() const { return family_; }
  in_addr ipv4_address() const;
  in6_addr ipv6_address() const;

  // Bytes of the address: 4, 16, or 0 without a family.
  size_t Size() const;

  // Dotted quad for IPv4, RFC 5952 text for IPv6, "" without a family.
  std::string ToString() const;

  // The IPv4 address in host byte order; 0 for other families.
  uint32_t v4AddressAsHostOrderInteger() const;

  bool IsNil() const { return family_ == AF_UNSPEC; }

  bool operator==(const IPAddress& other) const;
  bool operator!=(const IPAddress& other) const { return !(*this == other); }
  // Orders by family, then by address bytes.
  bool operator<(const IPAddress& other) const;

 private:
  int family_;
  union {
    in_addr ip4;
    in6_addr ip6;
  } u_;
};

// Parses dotted IPv4 or IPv6 text (no brackets, no zone). False and `out`
// untouched for anything else.
bool IPFromString(const std::string& text, IPAddress* out);

// Builds an address from a sockaddr of family AF_INET or AF_INET6.
bool IPFromSockAddr(const sockaddr* addr, size_t len, IPAddress* out);

bool IPIsAny(const IPAddress& ip);       // 0.0.0.0 or ::
bool IPIsLoopback(const IPAddress& ip);  // 127.0.0.0/8 or ::1
bool IPIsUnspec(const IPAddress& ip);
// True for an IPv6 address of the form ::ffff:a.b.c.d.
bool IPIsV4Mapped(const IPAddress& ip);

IPAddress GetLoopbackIP(int family);  // 127.0.0.1 or ::1
IPAddress GetAnyIP(int family);       // 0.0.0.0 or ::

}  // namespace rtc

#endif  // RTC_BASE_IP_ADDRESS_H_
