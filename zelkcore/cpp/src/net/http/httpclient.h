#ifndef NET_HTTP_HTTPCLIENT_H_
#define NET_HTTP_HTTPCLIENT_H_

// Carries out one HTTP exchange over a connection from a socket pool:
// completes the request headers, resolves the server name, connects, sends,
// receives, retries once after an early connection failure and follows
// redirects. Event-driven; everything runs on the thread whose socket
// server serves the pool's sockets.

#include <memory>
#include <string>

#include "net/http/http_message.h"
#include "net/http/httpbase.h"
#include "rtc_base/socket_address.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace rtc {
class AsyncResolverInterface;
}

namespace zelk {

class SocketPool;
class SslSocketFactory;

enum RedirectAction { REDIRECT_DEFAULT = 0, REDIRECT_ALWAYS = 1, REDIRECT_NEVER = 2 };

class HttpClient : private IHttpNotify, public sigslot::has_slots<> {
 public:
  static constexpr int kDefaultRetries = 1;
  static constexpr size_t kMaxRedirects = 5;

  // `exchange` may be null: the client then owns one of its own.
  HttpClient(const std::string& agent, SocketPool* pool, HttpExchange* exchange = nullptr);
  ~HttpClient() override;

  void set_pool(SocketPool* pool) { pool_ = pool; }
  SocketPool* pool() const { return pool_; }
  // The factory behind the pool, when its sockets may speak TLS: a redirect
  // to another host must verify that host's name, not the first one's.
  void set_ssl_factory(SslSocketFactory* factory) { ssl_factory_ = factory; }

  void set_server(const rtc::SocketAddress& address);
  const rtc::SocketAddress& server() const { return server_; }
  void set_redirect_action(RedirectAction action) { redirect_action_ = action; }
  RedirectAction redirect_action() const { return redirect_action_; }
  void set_pacing(int budget_ms) { pacing_ms_ = budget_ms; }

  HttpRequestMessage& request() { return transaction_->request; }
  const HttpRequestMessage& request() const { return transaction_->request; }
  HttpResponseMessage& response() { return transaction_->response; }
  const HttpResponseMessage& response() const { return transaction_->response; }

  void start();
  void reset();
  size_t redirects() const { return redirects_; }

  // (client, error): the exchange ended.
  sigslot::signal2<HttpClient*, HttpErrorKind> SignalHttpClientComplete;
  // (client, body expected, body size): the response headers are read.
  sigslot::signal3<HttpClient*, bool, size_t> SignalHeaderAvailable;

 private:
  // IHttpNotify
  HttpErrorKind OnHttpHeaderComplete(bool chunked, size_t& data_size) override;
  void OnHttpComplete(HttpMode mode, HttpErrorKind error) override;
  void OnHttpClosed(HttpErrorKind error) override;

  void connect();
  void release();
  void onResolveResult(rtc::AsyncResolverInterface* resolver);
  void CancelResolver();
  bool ShouldRedirect(std::string* location) const;
  // False when the exchange must end here (with *error set, or with the 3xx
  // response itself as the result when *error stays HE_NONE).
  bool BeginRedirect(const std::string& location, HttpErrorKind* error);
  bool BeginRetry(HttpErrorKind* error);
  void CompleteExchange(HttpErrorKind error);
  bool IsSecure() const;

  const std::string agent_;
  SocketPool* pool_;
  SslSocketFactory* ssl_factory_ = nullptr;
  HttpBase base_;
  rtc::SocketAddress server_;
  HttpExchange* transaction_;
  std::unique_ptr<HttpExchange> owned_transaction_;
  int retries_ = kDefaultRetries;
  int attempt_ = 0;
  size_t redirects_ = 0;
  RedirectAction redirect_action_ = REDIRECT_DEFAULT;
  rtc::AsyncResolverInterface* resolver_ = nullptr;
  int pacing_ms_ = 0;
};

// Splits an absolute or relative redirect target against the URL the
// request went to. False when `location` cannot be used.
struct HttpRedirectTarget {
  std::string host;
  int port = 0;
  bool secure = false;
  std::string full_path;  // path and query
};
bool ResolveHttpLocation(const std::string& location, const std::string& current_host,
                         int current_port, bool current_secure,
                         const std::string& current_path, HttpRedirectTarget* target);

}  // namespace zelk

#endif  // NET_HTTP_HTTPCLIENT_H_
