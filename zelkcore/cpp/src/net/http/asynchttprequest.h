#ifndef NET_HTTP_ASYNCHTTPREQUEST_H_
#define NET_HTTP_ASYNCHTTPREQUEST_H_

// Runs one HTTP exchange asynchronously as a SignalThread: the exchange is
// driven by the socket server of the thread that creates and starts it
// (which must run its message loop); the worker thread only waits, and
// SignalWorkDone announces the end on the starting thread.

#include <memory>
#include <string>

#include "base/signal_thread.h"
#include "net/http/httpclient.h"
#include "net/http/socketpool.h"
#include "net/http/sslsocketfactory.h"

namespace zelk {

class AsyncHttpRequest : public SignalThread {
 public:
  static constexpr int kDefaultTimeoutMs = 30000;

  explicit AsyncHttpRequest(const std::string& user_agent);

  void set_start_delay(int delay_ms) { start_delay_ = delay_ms; }
  void set_proxy(const ProxySetting& proxy) { proxy_ = proxy; }
  void set_host(const std::string& host) { host_ = host; }
  void set_port(int port) { port_ = port; }
  void set_secure(bool secure) { secure_ = secure; }
  void set_timeout(int timeout_ms) { timeout_ = timeout_ms; }
  int timeout() const { return timeout_; }
  void set_pacing(int budget_ms) { pacing_ms_ = budget_ms; }

  HttpRequestMessage& request() { return client_.request(); }
  HttpResponseMessage& response() { return client_.response(); }
  HttpErrorKind error() const { return error_; }
  const std::string& response_redirect() const { return response_redirect_; }

 protected:
  ~AsyncHttpRequest() override;

  void OnWorkStart() override;
  void DoWork() override;
  void OnWorkStop() override;
  void OnMessage(rtc::Message* message) override;

 private:
  enum { MSG_TIMEOUT = 1, MSG_LAUNCH = 2, MSG_QUIT_WORKER = 3 };

  void LaunchRequest();
  void OnComplete(HttpClient* client, HttpErrorKind error);

  int start_delay_ = 0;
  ProxySetting proxy_;
  std::string host_;
  int port_ = 80;
  bool secure_ = false;
  int timeout_ = kDefaultTimeoutMs;
  int pacing_ms_ = 0;
  rtc::Thread* const owner_;
  std::unique_ptr<SslSocketFactory> factory_;
  std::unique_ptr<SocketPool> pool_;
  HttpClient client_;
  HttpErrorKind error_ = HE_NONE;
  std::string response_redirect_;
};

}  // namespace zelk

#endif  // NET_HTTP_ASYNCHTTPREQUEST_H_
