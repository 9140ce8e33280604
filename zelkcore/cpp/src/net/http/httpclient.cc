#include "net/http/httpclient.h"

#include <string.h>
#include <strings.h>
#include <sys/socket.h>

#include "net/http/socketpool.h"
#include "net/http/sslsocketfactory.h"
#include "net/protocol/websocket/url.h"
#include "rtc_base/async_resolver.h"
#include "rtc_base/logging.h"

namespace zelk {
namespace {

// A request target goes into the start line as it is: it must hold no
// white space or control bytes that would end or split that line.
bool IsSafeRequestPath(const std::string& path) {
  if (path.empty()) return false;
  for (unsigned char c : path) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t n = strlen(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

}  // namespace

bool ResolveHttpLocation(const std::string& location_in, const std::string& current_host,
                         int current_port, bool current_secure,
                         const std::string& current_path, HttpRedirectTarget* target) {
  std::string location = location_in;
  size_t hash = location.find('#');
  if (hash != std::string::npos) location.resize(hash);
  if (location.empty() || !HttpIsSafeLineText(location)) return false;

  if (StartsWithNoCase(location, "//")) {
    location = std::string(current_secure ? "https:" : "http:") + location;
  }
  if (StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://")) {
    Url url(location);
    if (url.host().empty()) return false;
    target->host = url.host();
    target->port = url.port();
    target->secure = url.secure();
    target->full_path = url.FullPath();
    return true;
  }
  // Any other scheme ("ftp:", "javascript:") is not ours to follow.
  size_t colon = location.find(':');
  size_t slash = location.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return false;

  target->host = current_host;
  target->port = current_port;
  target->secure = current_secure;
  if (location[0] == '/') {
    target->full_path = location;
  } else if (location[0] == '?') {
    target->full_path = current_path.substr(0, current_path.find('?')) + location;
  } else {
    // Relative to the folder of the current path.
    std::string base = current_path.substr(0, current_path.find('?'));
    size_t last = base.rfind('/');
    base = last == std::string::npos ? "/" : base.substr(0, last + 1);
    target->full_path = base + location;
  }
  return true;
}

HttpClient::HttpClient(const std::string& agent, SocketPool* pool, HttpExchange* exchange)
    : agent_(agent), pool_(pool), transaction_(exchange) {
  if (!transaction_) {
    owned_transaction_ = std::make_unique<HttpExchange>();
    transaction_ = owned_transaction_.get();
  }
  base_.notify(this);
}

HttpClient::~HttpClient() {
  base_.notify(nullptr);
  base_.Abort(HE_SHUTDOWN);
  CancelResolver();
  release();
}

void HttpClient::set_server(const rtc::SocketAddress& address) {
  server_ = address;
  // Computed as for a plain connection: a TLS exchange on 443 says ":443".
  request().SetHeader(HH_HOST, HttpHostText(address.hostname().empty()
                                                ? address.HostAsURIString()
                                                : address.hostname(),
                                            address.port(), false));
}

bool HttpClient::IsSecure() const { return ssl_factory_ && !ssl_factory_->ssl_hostname().empty(); }

void HttpClient::start() {
  if (base_.mode() != HMODE_NONE) return;
  if (request().HasHeader(HH_TRANSFER_ENCODING)) return;  // the body size must be known

  attempt_ = 0;
  if (!request().HasHeader(HH_CONTENT_LENGTH)) request().SetHeader(HH_CONTENT_LENGTH, "0");
  if (!agent_.empty() && !request().HasHeader(HH_USER_AGENT)) {
    request().SetHeader(HH_USER_AGENT, agent_);
  }
  if (!request().HasHeader(HH_CONNECTION)) request().SetHeader(HH_CONNECTION, "Keep-Alive");

  if (!IsSafeRequestPath(request().path) || !request().IsSafeToSend()) {
    RTC_LOG(LS_ERROR) << "refusing a request whose path or headers would break its lines";
    SignalHttpClientComplete(this, HE_PROTOCOL);
    return;
  }
  connect();
}

void HttpClient::connect() {
  if (server_.IsUnresolvedIP()) {
    CancelResolver();
    auto* resolver = new rtc::AsyncResolver();
    resolver_ = resolver;
    resolver_->SignalDone.connect(this, &HttpClient::onResolveResult);
    resolver_->Start(server_, AF_INET);
    return;
  }
  if (!pool_) {
    RTC_LOG(LS_ERROR) << "pool is null. maybe http request has time out";
    return;
  }
  int error = 0;
  rtc::StreamInterface* stream = pool_->RequestConnectedStream(server_, &error);
  if (!stream) {
    RTC_LOG(LS_ERROR) << "RequestConnectedStream error: " << error;
    OnHttpComplete(HMODE_CONNECT, HE_CONNECT_FAILED);
    return;
  }
  base_.SetPacing(pacing_ms_);
  base_.Attach(stream);
  if (stream->GetState() == rtc::SS_OPEN) base_.Send(&transaction_->request);
}

void HttpClient::onResolveResult(rtc::AsyncResolverInterface* resolver) {
  if (resolver != resolver_) return;
  int error = resolver->GetError();
  rtc::SocketAddress resolved;
  bool found = error == 0 && resolver->GetResolvedAddress(AF_INET, &resolved);
  resolver_ = nullptr;
  resolver->Destroy(false);
  if (found) {
    server_ = resolved;
    connect();
    return;
  }
  RTC_LOG(LS_ERROR) << "Error " << error << " resolving name: " << server_.hostname() << ":"
                    << server_.port();
  OnHttpComplete(HMODE_CONNECT, HE_CONNECT_FAILED);
}

void HttpClient::CancelResolver() {
  if (resolver_) {
    resolver_->SignalDone.disconnect(this);
    resolver_->Destroy(false);
    resolver_ = nullptr;
  }
}

void HttpClient::release() {
  rtc::StreamInterface* stream = base_.Detach();
  if (stream && pool_) pool_->ReleaseConnectedStream(stream);
}

void HttpClient::reset() {
  server_.Clear();
  request().Clear(true);
  response().Clear(true);
  redirects_ = 0;
  CancelResolver();
  base_.Abort(HE_OPERATION_CANCELLED);
}

HttpErrorKind HttpClient::OnHttpHeaderComplete(bool chunked, size_t& data_size) {
  if (request().method == HM_HEAD || !HttpCodeHasBody(response().status)) data_size = 0;
  if (ShouldRedirect(nullptr)) base_.set_ignore_data(true);
  bool ignore = base_.ignore_data();
  SignalHeaderAvailable(this, !ignore, ignore ? 0 : data_size);
  if (!ignore && !chunked && data_size != HttpMessageParser::kSizeUnknown &&
      response().document()) {
    // The parser has refused sizes we will not hold; check once more before
    // anything is reserved.
    if (data_size > kHttpMaxBodySize || !response().document()->ReserveSize(data_size)) {
      return HE_OVERFLOW;
    }
  }
  return HE_NONE;
}

bool HttpClient::ShouldRedirect(std::string* location) const {
  if (redirect_action_ == REDIRECT_NEVER) return false;
  if (!HttpCodeIsRedirection(response().status)) return false;
  std::string value;
  if (!response().FindHeader(HH_LOCATION, &value)) return false;
  if (redirects_ >= kMaxRedirects) return false;
  if (location) *location = value;
  if (redirect_action_ == REDIRECT_ALWAYS) return true;
  return response().status == 303 || request().method == HM_GET ||
         request().method == HM_HEAD;
}

bool HttpClient::BeginRetry(HttpErrorKind* error) {
  ++attempt_;
  if (Stream* document = request().document()) {
    if (!document->SetPosition(0)) {
      *error = HE_STREAM;
      return false;
    }
  }
  release();
  connect();
  return true;
}

bool HttpClient::BeginRedirect(const std::string& location, HttpErrorKind* error) {
  HttpRedirectTarget target;
  bool secure = IsSecure();
  std::string current_host = server_.hostname().empty() ? server_.HostAsURIString()
                                                        : server_.hostname();
  if (!ResolveHttpLocation(location, current_host, server_.port(), secure, request().path,
                           &target)) {
    RTC_LOG(LS_WARNING) << "redirect to an unusable location, not followed";
    return false;
  }
  if (secure && !target.secure) {
    RTC_LOG(LS_WARNING) << "redirect from https to http refused";
    return false;
  }
  if (target.secure && !secure) {
    if (!ssl_factory_) {
      RTC_LOG(LS_WARNING) << "redirect to https without TLS, not followed";
      return false;
    }
  }
  if (ssl_factory_ && target.secure) {
    // The name checked on the next connection is the new host's.
    ssl_factory_->SetSslHostname(target.host);
  }
  if (response().status == 303) {
    request().method = HM_GET;
    request().ClearHeader(HH_CONTENT_TYPE);
    request().ClearHeader(HH_CONTENT_LENGTH);
    request().SetDocument(nullptr);
    request().SetHeader(HH_CONTENT_LENGTH, "0");
  } else if (Stream* document = request().document()) {
    if (!document->SetPosition(0)) {
      *error = HE_STREAM;
      return false;
    }
    size_t available = 0;
    if (document->GetAvailable(&available)) {
      request().SetHeader(HH_CONTENT_LENGTH, std::to_string(available));
    }
  }
  rtc::SocketAddress next(target.host, target.port);
  set_server(next);
  request().path = target.full_path;
  if (!IsSafeRequestPath(request().path)) {
    *error = HE_PROTOCOL;
    return false;
  }
  ++redirects_;
  response().Clear(false);
  release();
  // Start again, keeping the request headers completed by the first start.
  attempt_ = 0;
  connect();
  return true;
}

void HttpClient::OnHttpComplete(HttpMode mode, HttpErrorKind error) {
  if ((error == HE_DISCONNECTED || error == HE_CONNECT_FAILED || error == HE_SOCKET_ERROR) &&
      response().status == 500 && attempt_ < retries_) {
    if (BeginRetry(&error)) return;
    CompleteExchange(error);
    return;
  }
  if (error != HE_NONE) {
    CompleteExchange(error);
    return;
  }
  if (mode == HMODE_CONNECT) {
    base_.Send(&transaction_->request);
    return;
  }
  if (mode == HMODE_SEND || (mode == HMODE_RECV && response().status >= 100 &&
                          response().status <= 199)) {
    if (mode == HMODE_RECV) response().Clear(false);
    base_.Receive(&transaction_->response);
    return;
  }
  // A finished response.
  if (!HttpShouldKeepAlive(response())) {
    RTC_LOG(LS_VERBOSE) << "HttpClient: closing socket";
    if (base_.stream()) base_.stream()->Close();
  }
  std::string location;
  if (ShouldRedirect(&location)) {
    HttpErrorKind redirect_error = HE_NONE;
    if (BeginRedirect(location, &redirect_error)) return;
    CompleteExchange(redirect_error);
    return;
  }
  CompleteExchange(HE_NONE);
}

void HttpClient::OnHttpClosed(HttpErrorKind /*error*/) {}

void HttpClient::CompleteExchange(HttpErrorKind error) {
  release();
  SignalHttpClientComplete(this, error);
}

}  // namespace zelk
