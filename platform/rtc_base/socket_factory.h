#ifndef RTC_BASE_SOCKET_FACTORY_H_
#define RTC_BASE_SOCKET_FACTORY_H_

#include "rtc_base/async_socket.h"
#include "rtc_base/socket.h"

namespace rtc {

// Makes sockets: `family` AF_INET or AF_INET6, `type` SOCK_STREAM or
// SOCK_DGRAM. The caller owns what is returned; null on failure.
class SocketFactory {
 public:
  virtual ~SocketFactory() = default;

  // A blocking socket.
  virtual Socket* CreateSocket(int family, int type) = 0;
  // A non-blocking socket whose events come from the factory's server.
  virtual AsyncSocket* CreateAsyncSocket(int family, int type) = 0;
};

}  // namespace rtc

#endif  // RTC_BASE_SOCKET_FACTORY_H_
