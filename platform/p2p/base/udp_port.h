#ifndef P2P_BASE_UDP_PORT_H_
#define P2P_BASE_UDP_PORT_H_

#include <cstdint>
#include <memory>
#include <string>

#include "p2p/base/ice_port.h"
#include "rtc_base/async_socket.h"
#include "rtc_base/socket_factory.h"

namespace cricket {

// One UDP socket on one local address, and the host candidate it makes.
// Lives on the network thread, whose socket server is `factory`.
class UDPPort : public IcePort {
 public:
  UDPPort(rtc::SocketFactory* factory, const rtc::IPAddress& ip, const std::string& ufrag,
          const std::string& pwd, uint16_t local_preference);
  ~UDPPort() override;

  // Binds an ephemeral port; false when the socket cannot be made.
  bool Init();
  const Candidate& candidate() const override { return candidate_; }

  int SendToSocket(const void* data, size_t len, const rtc::SocketAddress& addr) override;
  int GetError() const override;

 private:
  void OnReadEvent(rtc::AsyncSocket* socket);

  rtc::SocketFactory* const factory_;
  std::unique_ptr<rtc::AsyncSocket> socket_;
  Candidate candidate_;
  uint16_t local_preference_;
};

}  // namespace cricket

#endif  // P2P_BASE_UDP_PORT_H_
