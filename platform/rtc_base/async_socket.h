#ifndef RTC_BASE_ASYNC_SOCKET_H_
#define RTC_BASE_ASYNC_SOCKET_H_

#include <memory>

#include "rtc_base/socket.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace rtc {

// A non-blocking socket that reports readiness through signals, raised on
// the thread of the socket server that made it:
// - SignalConnectEvent: a Connect (and, for TLS, its handshake) finished;
// - SignalReadEvent: data (or, listening, a connection) waits; raised once
//   until Recv/RecvFrom/Accept is called again (a Recv of 0 bytes re-arms
//   it without reading);
// - SignalWriteEvent: a Send that blocked may be retried;
// - SignalCloseEvent(socket, error): the connection ended, 0 for an orderly
//   end by the peer, else the errno value. The socket is then CS_CLOSED.
// A stream socket's Recv never returns 0: at the peer's end it reports
// EWOULDBLOCK, and SignalCloseEvent(0) follows.
// Never destroy a socket inside one of its own signals; post that instead.
class AsyncSocket : public Socket {
 public:
  AsyncSocket() = default;
  ~AsyncSocket() override = default;

  AsyncSocket* Accept(SocketAddress* from) override = 0;

  sigslot::signal1<AsyncSocket*> SignalReadEvent;
  sigslot::signal1<AsyncSocket*> SignalWriteEvent;
  sigslot::signal1<AsyncSocket*> SignalConnectEvent;
  sigslot::signal2<AsyncSocket*, int> SignalCloseEvent;
};

// Wraps another socket, owned, passing every call and signal through; a
// subclass changes what it needs (the TLS adapter is one).
class AsyncSocketAdapter : public AsyncSocket, public sigslot::has_slots<> {
 public:
  // Takes ownership of `socket`.
  explicit AsyncSocketAdapter(AsyncSocket* socket);
  ~AsyncSocketAdapter() override;

  SocketAddress GetLocalAddress() const override;
  SocketAddress GetRemoteAddress() const override;
  int Bind(const SocketAddress& addr) override;
  int Connect(const SocketAddress& addr) override;
  int Send(const void* data, size_t len) override;
  int SendTo(const void* data, size_t len, const SocketAddress& addr) override;
  int Recv(void* buffer, size_t len, int64_t* timestamp) override;
  int RecvFrom(void* buffer, size_t len, SocketAddress* from, int64_t* timestamp) override;
  int Listen(int backlog) override;
  AsyncSocket* Accept(SocketAddress* from) override;
  int Close() override;
  int GetError() const override;
  void SetError(int error) override;
  ConnState GetState() const override;
  int GetOption(Option opt, int* value) override;
  int SetOption(Option opt, int value) override;

 protected:
  AsyncSocket* wrapped() const { return socket_.get(); }

  virtual void OnConnectEvent(AsyncSocket* socket);
  virtual void OnReadEvent(AsyncSocket* socket);
  virtual void OnWriteEvent(AsyncSocket* socket);
  virtual void OnCloseEvent(AsyncSocket* socket, int error);

 private:
  std::unique_ptr<AsyncSocket> socket_;
};

}  // namespace rtc

#endif  // RTC_BASE_ASYNC_SOCKET_H_
