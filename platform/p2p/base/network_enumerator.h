#ifndef P2P_BASE_NETWORK_ENUMERATOR_H_
#define P2P_BASE_NETWORK_ENUMERATOR_H_

#include <string>
#include <vector>

#include "p2p/base/ice_types.h"
#include "rtc_base/ip_address.h"

namespace cricket {

// The local addresses ICE may gather on. With an allow list, only the
// listed addresses that exist on an up interface (or the addresses of the
// listed interfaces), loopback included when listed; without one, every
// address of an up, non-loopback interface. IPv4 and IPv6 (no link-local),
// IPv6 as far as the list's IPv6 settings allow.
std::vector<rtc::IPAddress> EnumerateLocalAddresses(const NetworkAllowList& allow);

// The kind of network the interface holding `ip` is on, from its name:
// "loopback", "wifi", "ethernet", "cellular", "vpn", or "unknown" (also
// when no interface holds it).
std::string NetworkTypeOfAddress(const rtc::IPAddress& ip);

}  // namespace cricket

#endif  // P2P_BASE_NETWORK_ENUMERATOR_H_
