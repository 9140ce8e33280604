#ifndef RTC_BASE_AUTO_SOCKET_SERVER_THREAD_H_
#define RTC_BASE_AUTO_SOCKET_SERVER_THREAD_H_

#include "rtc_base/socket_server.h"
#include "rtc_base/thread.h"

namespace rtc {

// Makes the calling OS thread (a test's main thread) an rtc::Thread over
// `ss` for its lifetime, so sockets made there get their events while it
// runs ProcessMessages. `ss` is not owned and must outlive this.
class AutoSocketServerThread : public Thread {
 public:
  explicit AutoSocketServerThread(SocketServer* ss);
  ~AutoSocketServerThread() override;

 private:
  Thread* old_current_;
};

}  // namespace rtc

#endif  // RTC_BASE_AUTO_SOCKET_SERVER_THREAD_H_
