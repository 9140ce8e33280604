#ifndef P2P_BASE_PORT_ALLOCATOR_H_
#define P2P_BASE_PORT_ALLOCATOR_H_

#include <cstdint>

#include "p2p/base/ice_types.h"

namespace cricket {

enum : uint32_t {
  PORTALLOCATOR_DISABLE_UDP = 0x01,
  PORTALLOCATOR_DISABLE_TCP = 0x08,
};

// What a peer connection may gather on: host candidates over UDP and TCP
// on the allowed addresses.
class PortAllocator {
 public:
  PortAllocator() = default;
  explicit PortAllocator(const NetworkAllowList& allow) : allow_(allow) {}
  virtual ~PortAllocator() = default;

  const NetworkAllowList& allow_list() const { return allow_; }
  void set_allow_list(const NetworkAllowList& allow) { allow_ = allow; }
  void set_flags(uint32_t flags) {
    allow_.disable_udp = flags & PORTALLOCATOR_DISABLE_UDP;
    allow_.disable_tcp = flags & PORTALLOCATOR_DISABLE_TCP;
  }

 private:
  NetworkAllowList allow_;
};

}  // namespace cricket

#endif  // P2P_BASE_PORT_ALLOCATOR_H_
