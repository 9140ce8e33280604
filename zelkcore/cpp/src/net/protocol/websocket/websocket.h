#ifndef NET_PROTOCOL_WEBSOCKET_WEBSOCKET_H_
#define NET_PROTOCOL_WEBSOCKET_WEBSOCKET_H_

#include <cstddef>
#include <memory>
#include <string>

#include "rtc_base/async_socket.h"
#include "rtc_base/socket_address.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace rtc {
class SSLAdapter;
}  // namespace rtc

namespace zelk {

// A client stream socket over the thread's socket server, optionally under
// TLS, with a send buffer that is flushed as the socket takes bytes. It
// knows nothing of WebSocket framing; the client above does.
//
// Everything, signals included, runs on the thread whose socket server made
// the socket (the thread that called Connect).
class WebSocket : public sigslot::has_slots<> {
 public:
  enum State {
    kStateClosed = 0,
    kStateConnected = 3,
    kStateTlsStarted = 4,
    kStateTlsConnected = 5,
  };

  WebSocket(bool use_tls, bool accept_invalid_certificates);
  virtual ~WebSocket();

  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  virtual int GetState() const { return state_; }
  // The socket's last errno value; 0 without a socket.
  virtual int GetError() const;

  // Starts connecting (and, with TLS, the handshake after it). False when
  // it could not be started; the outcome otherwise arrives as a signal.
  virtual bool Connect(const rtc::SocketAddress& address);
  // Reads what is there; false when nothing was (would block, or closed).
  virtual bool Recv(char* buffer, size_t size, size_t* count);
  // Queues the bytes and pushes what the socket takes now. Always true; a
  // failure is reported through SignalWriteError.
  virtual bool Send(const char* data, size_t size);
  // Closes a connected socket and emits SignalClosed. Does nothing before
  // the connection is up; see Abort for that.
  virtual void Close();
  virtual bool StartSSL(const std::string& host);

  // Closes and drops the socket in any state without emitting anything.
  void Abort();

  bool use_tls() const { return use_tls_; }
  size_t buffered_amount() const { return send_buffer_.size(); }

  sigslot::signal0<> SignalConnected;
  sigslot::signal0<> SignalTlsConnected;
  sigslot::signal0<> SignalClosed;
  sigslot::signal0<> SignalReadable;
  sigslot::signal0<> SignalWriteError;
  // The peer or the network ended the connection (errno value, 0 orderly).
  sigslot::signal1<int> SignalCloseEvent;

 private:
  bool CreateSocket(const rtc::SocketAddress& address);
  void Flush();

  void OnConnectEvent(rtc::AsyncSocket* socket);
  void OnReadEvent(rtc::AsyncSocket* socket);
  void OnWriteEvent(rtc::AsyncSocket* socket);
  void OnCloseEvent(rtc::AsyncSocket* socket, int error);

  const bool use_tls_;
  const bool accept_invalid_certificates_;
  int state_ = kStateClosed;
  std::unique_ptr<rtc::AsyncSocket> socket_;
  // The TLS layer when there is one: socket_ itself, viewed as the adapter.
  rtc::SSLAdapter* ssl_ = nullptr;
  std::string send_buffer_;
  // Guards against Flush re-entering through a signal it emits.
  bool flushing_ = false;
};

}  // namespace zelk

#endif  // NET_PROTOCOL_WEBSOCKET_WEBSOCKET_H_
