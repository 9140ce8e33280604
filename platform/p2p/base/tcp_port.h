#ifndef P2P_BASE_TCP_PORT_H_
#define P2P_BASE_TCP_PORT_H_

#include <map>
#include <memory>
#include <string>

#include "p2p/base/ice_port.h"
#include "rtc_base/async_socket.h"
#include "rtc_base/socket_factory.h"

namespace cricket {

// ICE over TCP (RFC 6544) on one local address: a listening socket (the
// passive candidate) that takes the peer's connections, and outgoing
// connections to the peer's passive candidates (our active candidate,
// port 9). Packets are framed with a 16-bit length (RFC 4571).
class TCPPort : public IcePort {
 public:
  TCPPort(rtc::SocketFactory* factory, const rtc::IPAddress& ip, const std::string& ufrag,
          const std::string& pwd, uint16_t local_preference);
  ~TCPPort() override;

  bool Init();
  // The passive candidate (where we listen).
  const Candidate& candidate() const override { return passive_; }
  const Candidate& active_candidate() const { return active_; }

  // Opens a connection to a passive remote candidate, once.
  void ConnectTo(const rtc::SocketAddress& remote);
  int SendToSocket(const void* data, size_t len, const rtc::SocketAddress& addr) override;
  int GetError() const override { return error_; }
  size_t connection_count() const { return conns_.size(); }

 private:
  struct Stream {
    std::unique_ptr<rtc::AsyncSocket> socket;
    rtc::SocketAddress remote;
    bool connected = false;
    std::string in;   // bytes not yet a whole frame
    std::string out;  // bytes the socket did not take yet
  };

  void OnAccept(rtc::AsyncSocket* listener);
  void OnConnect(rtc::AsyncSocket* socket);
  void OnRead(rtc::AsyncSocket* socket);
  void OnWrite(rtc::AsyncSocket* socket);
  void OnClose(rtc::AsyncSocket* socket, int error);
  void Attach(Stream* s);
  void Flush(Stream* s);
  Stream* FindBySocket(rtc::AsyncSocket* socket);
  void Drop(rtc::AsyncSocket* socket);

  rtc::SocketFactory* const factory_;
  const uint16_t local_preference_;
  std::unique_ptr<rtc::AsyncSocket> listener_;
  Candidate passive_;
  Candidate active_;
  std::map<rtc::SocketAddress, std::unique_ptr<Stream>> conns_;
  int error_ = 0;
};

}  // namespace cricket

#endif  // P2P_BASE_TCP_PORT_H_
