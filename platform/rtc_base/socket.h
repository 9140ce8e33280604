#ifndef RTC_BASE_SOCKET_H_
#define RTC_BASE_SOCKET_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "rtc_base/socket_address.h"

namespace rtc {

// The errors a caller waits out: the operation goes on and an event follows.
inline bool IsBlockingError(int e) {
  return e == EWOULDBLOCK || e == EAGAIN || e == EINPROGRESS;
}

// A socket in the style of the BSD calls: results are -1 on failure with
// the errno value in GetError(). Blocking or not depends on the factory that
// made it; see AsyncSocket for the one the engine uses.
class Socket {
 public:
  enum ConnState { CS_CLOSED, CS_CONNECTING, CS_CONNECTED };

  enum Option {
    OPT_DONTFRAGMENT,
    OPT_RCVBUF,
    OPT_SNDBUF,
    OPT_NODELAY,
    OPT_IPV6_V6ONLY,
    OPT_DSCP,
    OPT_REUSEADDR,
    OPT_KEEPALIVE,
  };

  Socket() = default;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  virtual ~Socket() = default;

  virtual SocketAddress GetLocalAddress() const = 0;
  virtual SocketAddress GetRemoteAddress() const = 0;

  virtual int Bind(const SocketAddress& addr) = 0;
  virtual int Connect(const SocketAddress& addr) = 0;
  virtual int Send(const void* data, size_t len) = 0;
  virtual int SendTo(const void* data, size_t len, const SocketAddress& addr) = 0;
  // `timestamp`, when not null, receives the arrival time in microseconds,
  // or -1 when unknown.
  virtual int Recv(void* buffer, size_t len, int64_t* timestamp) = 0;
  virtual int RecvFrom(void* buffer, size_t len, SocketAddress* from, int64_t* timestamp) = 0;
  virtual int Listen(int backlog) = 0;
  // The caller owns the returned socket; null when none is waiting.
  virtual Socket* Accept(SocketAddress* from) = 0;
  virtual int Close() = 0;

  virtual int GetError() const = 0;
  virtual void SetError(int error) = 0;
  bool IsBlocking() const { return IsBlockingError(GetError()); }

  virtual ConnState GetState() const = 0;

  virtual int GetOption(Option opt, int* value) = 0;
  virtual int SetOption(Option opt, int value) = 0;
};

}  // namespace rtc

#endif  // RTC_BASE_SOCKET_H_
