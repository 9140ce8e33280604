#ifndef RTC_BASE_SOCKET_SERVER_H_
#define RTC_BASE_SOCKET_SERVER_H_

#include <memory>

#include "rtc_base/socket_factory.h"

namespace rtc {

class Thread;

// What a thread blocks in between messages: a null server just sleeps, a
// physical one polls the thread's sockets and dispatches their events. It is
// also the factory of the thread's sockets (none for a server without I/O).
class SocketServer : public SocketFactory {
 public:
  static constexpr int kForever = -1;

  virtual ~SocketServer() = default;

  // Called once by the thread that takes this server.
  virtual void SetMessageQueue(Thread* queue) { (void)queue; }

  // Waits up to `max_wait_ms` (kForever: until WakeUp) for I/O, dispatching
  // socket events when `process_io` is true. Returns false on a fatal error.
  virtual bool Wait(int max_wait_ms, bool process_io) = 0;

  // Makes a Wait in progress, or the next one, return at once. Any thread.
  virtual void WakeUp() = 0;

  Socket* CreateSocket(int, int) override { return nullptr; }
  AsyncSocket* CreateAsyncSocket(int, int) override { return nullptr; }
};

// A server doing real socket I/O; the networking layer provides it.
std::unique_ptr<SocketServer> CreateDefaultSocketServer();

}  // namespace rtc

#endif  // RTC_BASE_SOCKET_SERVER_H_
