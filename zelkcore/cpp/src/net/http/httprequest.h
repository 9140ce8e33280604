#ifndef NET_HTTP_HTTPREQUEST_H_
#define NET_HTTP_HTTPREQUEST_H_

// Runs one HTTP exchange synchronously: Send returns when the exchange is
// complete, has failed or has timed out. It brings its own socket server;
// the calling thread must be a platform message thread, whose queue is
// dispatched while the request waits.

#include <cstdint>
#include <string>

#include "net/http/httpclient.h"
#include "net/http/sslsocketfactory.h"

namespace zelk {

class HttpRequest {
 public:
  static constexpr int kDefaultTimeoutMs = 5000;

  explicit HttpRequest(const std::string& user_agent);
  ~HttpRequest();

  void Send();

  void set_proxy(const ProxySetting& proxy) { proxy_ = proxy; }
  void set_host(const std::string& host) { host_ = host; }
  void set_port(int port) { port_ = port; }
  void set_secure(bool secure) { secure_ = secure; }
  void set_timeout(int timeout_ms) { timeout_ = timeout_ms; }
  int timeout() const { return timeout_; }

  HttpRequestMessage& request() { return client_.request(); }
  HttpResponseMessage& response() { return client_.response(); }
  HttpErrorKind error() const { return error_; }
  const std::string& response_redirect() const { return response_redirect_; }
  // True when the last Send ended by its time-out.
  bool timed_out() const { return timed_out_; }

 private:
  class Monitor;

  const std::string agent_;
  ProxySetting proxy_;
  std::string host_;
  int port_ = 80;
  bool secure_ = false;
  int timeout_ = kDefaultTimeoutMs;
  HttpClient client_;
  HttpErrorKind error_ = HE_NONE;
  std::string response_redirect_;
  bool timed_out_ = false;
};

}  // namespace zelk

#endif  // NET_HTTP_HTTPREQUEST_H_
