#ifndef RTC_BASE_PHYSICAL_SOCKET_SERVER_H_
#define RTC_BASE_PHYSICAL_SOCKET_SERVER_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

#include "rtc_base/socket_server.h"

namespace rtc {

// Something with a descriptor that the server polls for a thread.
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // The descriptor, or -1 for none at the moment.
  virtual int GetDescriptor() const = 0;
  // Changes whenever the descriptor is replaced (closed and opened again),
  // so events polled for the old one are not taken for the new one.
  virtual uint64_t GetDescriptorEpoch() const = 0;
  // poll() events wanted now (POLLIN, POLLOUT); 0 keeps it out of the poll.
  virtual short GetRequestedEvents() const = 0;
  // What poll() reported. May destroy other dispatchers, never itself.
  virtual void OnEvent(short revents) = 0;
  // The server is going away before the dispatcher: forget it.
  virtual void OnServerDestroyed() = 0;
};

// A poll()-based socket server: the sockets it makes raise their signals
// on the thread that runs its Wait (the thread it belongs to). WakeUp may be
// called from any thread. Sockets should be destroyed before their server;
// one still alive then is told, so it never touches the dead server.
class PhysicalSocketServer : public SocketServer {
 public:
  PhysicalSocketServer();
  ~PhysicalSocketServer() override;

  Socket* CreateSocket(int family, int type) override;
  AsyncSocket* CreateAsyncSocket(int family, int type) override;
  // Takes over an open descriptor (made non-blocking here) as a connected
  // socket of this server; null when `fd` is not a socket.
  AsyncSocket* WrapSocket(int fd);

  // Polls until `max_wait_ms` has passed (kForever: no limit) or WakeUp,
  // dispatching socket events in between when `process_io` is set.
  bool Wait(int max_wait_ms, bool process_io) override;
  void WakeUp() override;

  void Add(Dispatcher* dispatcher);
  void Remove(Dispatcher* dispatcher);

  size_t dispatcher_count_for_testing();

 private:
  // One poll round of at most `timeout_ms`; false on a fatal poll error.
  bool PollOnce(int timeout_ms, bool process_io, bool* woken);
  bool DrainWakeUp();

  const int wakeup_fd_;  // an eventfd; readable while a WakeUp is pending

  std::mutex mu_;
  // Keys are never reused, so a dispatcher destroyed during a round (and
  // another created at its address) is never dispatched by mistake.
  uint64_t next_key_ = 1;
  std::map<uint64_t, Dispatcher*> dispatchers_;
  std::unordered_map<Dispatcher*, uint64_t> keys_;
};

}  // namespace rtc

#endif  // RTC_BASE_PHYSICAL_SOCKET_SERVER_H_
