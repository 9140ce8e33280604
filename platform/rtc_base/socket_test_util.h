#ifndef RTC_BASE_SOCKET_TEST_UTIL_H_
#define RTC_BASE_SOCKET_TEST_UTIL_H_

// Test helpers for code over AsyncSocket: run the current thread's loop
// until something holds, and record what a socket signalled.

#include <functional>
#include <string>

#include "rtc_base/async_socket.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"

namespace rtc {

// Runs the current rtc::Thread's messages and socket events in 10 ms steps
// until `done` or `max_ms` of real time; returns `done()`.
inline bool RunUntil(const std::function<bool()>& done, int max_ms = 10000) {
  Thread* thread = Thread::Current();
  for (int waited = 0; !done() && waited < max_ms; waited += 10) {
    if (thread) thread->ProcessMessages(10);
  }
  return done();
}

// Counts a socket's signals and, on read events, can drain what arrived.
class SocketEventRecorder : public sigslot::has_slots<> {
 public:
  explicit SocketEventRecorder(AsyncSocket* socket, bool drain_on_read = false)
      : socket_(socket), drain_on_read_(drain_on_read) {
    socket->SignalConnectEvent.connect(this, &SocketEventRecorder::OnConnect);
    socket->SignalReadEvent.connect(this, &SocketEventRecorder::OnRead);
    socket->SignalWriteEvent.connect(this, &SocketEventRecorder::OnWrite);
    socket->SignalCloseEvent.connect(this, &SocketEventRecorder::OnClose);
  }

  int connects = 0;
  int reads = 0;
  int writes = 0;
  int closes = 0;
  int close_error = -1;
  std::string received;  // drained bytes

 private:
  void OnConnect(AsyncSocket*) { ++connects; }
  void OnRead(AsyncSocket* s) {
    ++reads;
    if (!drain_on_read_) return;
    char buf[4096];
    // Bounded: a socket cannot have more than its buffer waiting.
    for (int i = 0; i < 1024; ++i) {
      int n = s->Recv(buf, sizeof(buf), nullptr);
      if (n <= 0) break;
      received.append(buf, static_cast<size_t>(n));
    }
  }
  void OnWrite(AsyncSocket*) { ++writes; }
  void OnClose(AsyncSocket*, int error) {
    ++closes;
    close_error = error;
  }

  AsyncSocket* socket_;
  bool drain_on_read_;
};

}  // namespace rtc

#endif  // RTC_BASE_SOCKET_TEST_UTIL_H_
