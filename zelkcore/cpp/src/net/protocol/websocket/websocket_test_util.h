#ifndef NET_PROTOCOL_WEBSOCKET_WEBSOCKET_TEST_UTIL_H_
#define NET_PROTOCOL_WEBSOCKET_WEBSOCKET_TEST_UTIL_H_

// Helpers of the transport tests: a loop runner for the test's own socket
// thread and a recorder of a transport's signals.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "net/jsonrpc2/signal_transport.h"
#include "rtc_base/thread.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace zelk {
namespace test {

// Runs the current thread's loop until `done` or `timeout_ms` of real time.
inline bool RunUntil(const std::function<bool()>& done, int timeout_ms = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    rtc::Thread::Current()->ProcessMessages(5);
  }
  return true;
}

// Runs the loop for `ms` of real time (to see that nothing more happens).
inline void RunFor(int ms) {
  RunUntil([] { return false; }, ms);
}

// Every signal of a transport as text: "connected:0", "message:hi",
// "binary:..", "disconnect:104:reason", "error:32", "closed:0".
class TransportRecorder : public sigslot::has_slots<> {
 public:
  explicit TransportRecorder(SignalTransport* transport) {
    transport->SignalConnected.connect(this, &TransportRecorder::OnConnected);
    transport->SignalMessage.connect(this, &TransportRecorder::OnMessage);
    transport->SignalDisconnect.connect(this, &TransportRecorder::OnDisconnect);
    transport->SignalError.connect(this, &TransportRecorder::OnError);
    transport->SignalClosed.connect(this, &TransportRecorder::OnClosed);
  }

  bool Has(const std::string& event) const {
    for (const std::string& e : events) {
      if (e == event) return true;
    }
    return false;
  }
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& e : events) n += e.compare(0, prefix.size(), prefix) == 0;
    return n;
  }

  std::vector<std::string> events;

 private:
  void OnConnected(int code) { events.push_back("connected:" + std::to_string(code)); }
  void OnMessage(const std::string& text, bool binary) {
    events.push_back((binary ? "binary:" : "message:") + text);
  }
  void OnDisconnect(int code, const std::string& reason) {
    events.push_back("disconnect:" + std::to_string(code) + ":" + reason);
  }
  void OnError(int code) { events.push_back("error:" + std::to_string(code)); }
  void OnClosed(int code) { events.push_back("closed:" + std::to_string(code)); }
};

}  // namespace test
}  // namespace zelk

#endif  // NET_PROTOCOL_WEBSOCKET_WEBSOCKET_TEST_UTIL_H_
