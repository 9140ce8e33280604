#ifndef P2P_BASE_ICE_PORT_H_
#define P2P_BASE_ICE_PORT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "p2p/base/candidate.h"
#include "rtc_base/socket_address.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace cricket {

// For tests: a link that every packet of a port crosses below ICE, both
// ways (checks, DTLS, media; a TCP frame counts as one). It may drop a
// packet, or hand it on now or later, on the network thread, by calling
// `deliver`, which does nothing once the port is gone.
using IcePacketLink =
    std::function<void(bool outgoing, std::vector<uint8_t> packet,
                       std::function<void(std::vector<uint8_t>)> deliver)>;

// A local transport address that ICE checks and carries packets from: a
// UDP socket, or a TCP listener with its connections (RFC 6544). Network
// thread only.
class IcePort : public sigslot::has_slots<> {
 public:
  ~IcePort() override;

  virtual const Candidate& candidate() const = 0;
  const rtc::SocketAddress& local_address() const { return candidate().address(); }
  const std::string& protocol() const { return candidate().protocol(); }
  // One packet to `addr` (framed on TCP); -1 with GetError() when it
  // cannot go now. Through the test link, when one is set, the packet
  // counts as sent.
  int SendTo(const void* data, size_t len, const rtc::SocketAddress& addr);
  virtual int GetError() const = 0;

  // Null removes the link; packets already in it still arrive.
  void SetPacketLinkForTesting(IcePacketLink link) { link_ = std::move(link); }

  // Every packet that arrives, with its source and arrival time (us).
  sigslot::signal5<IcePort*, const char*, size_t, const rtc::SocketAddress&, int64_t>
      SignalReadPacket;

 protected:
  virtual int SendToSocket(const void* data, size_t len, const rtc::SocketAddress& addr) = 0;
  // Ports hand up each packet they read here.
  void DeliverPacket(const char* data, size_t len, const rtc::SocketAddress& from,
                     int64_t packet_time_us);

 private:
  IcePacketLink link_;
  // Lets packets still in the link find out that the port is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace cricket

#endif  // P2P_BASE_ICE_PORT_H_
