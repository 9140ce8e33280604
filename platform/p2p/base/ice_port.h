#ifndef P2P_BASE_ICE_PORT_H_
#define P2P_BASE_ICE_PORT_H_

#include <cstddef>
#include <cstdint>

#include "p2p/base/candidate.h"
#include "rtc_base/socket_address.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace cricket {

// A local transport address that ICE checks and carries packets from: a
// UDP socket, or a TCP listener with its connections (RFC 6544). Network
// thread only.
class IcePort : public sigslot::has_slots<> {
 public:
  ~IcePort() override = default;

  virtual const Candidate& candidate() const = 0;
  const rtc::SocketAddress& local_address() const { return candidate().address(); }
  const std::string& protocol() const { return candidate().protocol(); }
  // One packet to `addr` (framed on TCP); -1 with GetError() when it
  // cannot go now.
  virtual int SendTo(const void* data, size_t len, const rtc::SocketAddress& addr) = 0;
  virtual int GetError() const = 0;
  // The peer at `addr` sent a message with the ICE credentials.
  virtual void OnPeerAuthenticated(const rtc::SocketAddress& /*addr*/) {}

  // Every packet that arrives, with its source and arrival time (us).
  sigslot::signal5<IcePort*, const char*, size_t, const rtc::SocketAddress&, int64_t>
      SignalReadPacket;
};

}  // namespace cricket

#endif  // P2P_BASE_ICE_PORT_H_
