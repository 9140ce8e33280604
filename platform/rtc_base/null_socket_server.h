#ifndef RTC_BASE_NULL_SOCKET_SERVER_H_
#define RTC_BASE_NULL_SOCKET_SERVER_H_

#include <condition_variable>
#include <mutex>

#include "rtc_base/socket_server.h"

namespace rtc {

// A socket server without sockets: Wait sleeps until woken or timed out.
// The time-out is real time; threads pass kForever while a fake clock runs.
class NullSocketServer : public SocketServer {
 public:
  NullSocketServer() = default;
  ~NullSocketServer() override = default;

  bool Wait(int max_wait_ms, bool process_io) override;
  void WakeUp() override;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
};

}  // namespace rtc

#endif  // RTC_BASE_NULL_SOCKET_SERVER_H_
