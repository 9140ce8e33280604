#include "rtc_base/openssl_adapter.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

#include "rtc_base/ip_address.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace rtc {
namespace {

// One Send hands at most one TLS record of plain text to the library, so
// what it keeps for a blocked socket stays small.
constexpr size_t kMaxSendChunk = 16384;

// ---------------------------------------------------------- shared context

struct ClientContext {
  std::mutex mu;
  std::string ca_file;  // "" = the system's store
  SSL_CTX* ctx = nullptr;
};

ClientContext& client_context() {
  static ClientContext* c = new ClientContext();  // used until exit
  return *c;
}

std::string OpenSslErrors() {
  std::string text;
  unsigned long e;
  while ((e = ERR_get_error()) != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof(buf));
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text.empty() ? "no detail" : text;
}

SSL_CTX* NewClientContext(const std::string& ca_file) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  int ok = ca_file.empty() ? SSL_CTX_set_default_verify_paths(ctx)
                           : SSL_CTX_load_verify_locations(ctx, ca_file.c_str(), nullptr);
  if (ok != 1) {
    RTC_LOG(LS_ERROR) << "Cannot load trust anchors"
                      << (ca_file.empty() ? std::string() : " from " + ca_file) << ": "
                      << OpenSslErrors();
    SSL_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

// A new reference to the context of the current trust settings.
SSL_CTX* AcquireClientContext() {
  ClientContext& c = client_context();
  std::lock_guard<std::mutex> lock(c.mu);
  if (!c.ctx) c.ctx = NewClientContext(c.ca_file);
  if (c.ctx) SSL_CTX_up_ref(c.ctx);
  return c.ctx;
}

// -------------------------------------------------------------------- BIO

int BioWrite(BIO* bio, const char* data, int len) {
  auto* adapter = static_cast<OpenSSLAdapter*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  bool retry = false;
  int r = adapter->BioWrite(data, len, &retry);
  if (retry) BIO_set_retry_write(bio);
  return r;
}

int BioRead(BIO* bio, char* buffer, int len) {
  auto* adapter = static_cast<OpenSSLAdapter*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  bool retry = false;
  int r = adapter->BioRead(buffer, len, &retry);
  if (retry) BIO_set_retry_read(bio);
  return r;
}

long BioCtrl(BIO*, int cmd, long, void*) {
  // Records go out as they are written: a flush has nothing to do.
  return cmd == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioPuts(BIO* bio, const char* text) {
  return BioWrite(bio, text, static_cast<int>(strlen(text)));
}

BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "async socket");
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_puts(m, BioPuts);
    BIO_meth_set_ctrl(m, BioCtrl);
    return m;
  }();
  return method;
}

// Marks the adapter as inside a socket signal, so failures found there are
// reported when the handler is done rather than from a posted task.
class EventScope {
 public:
  EventScope(bool* flag, std::function<void()> on_exit) : flag_(flag), on_exit_(std::move(on_exit)) {
    *flag_ = true;
  }
  ~EventScope() {
    *flag_ = false;
    on_exit_();
  }

 private:
  bool* flag_;
  std::function<void()> on_exit_;
};

}  // namespace

// ---------------------------------------------------------------- adapter

SSLAdapter* SSLAdapter::Create(AsyncSocket* socket) { return new OpenSSLAdapter(socket); }

bool SSLAdapter::SetTrustedCaFileForTesting(const std::string& ca_file) {
  SSL_CTX* fresh = NewClientContext(ca_file);
  if (!fresh) return false;
  ClientContext& c = client_context();
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.ctx) SSL_CTX_free(c.ctx);  // sessions still running keep their own reference
  c.ctx = fresh;
  c.ca_file = ca_file;
  return true;
}

void ReleaseSharedTlsContext() {
  ClientContext& c = client_context();
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.ctx) SSL_CTX_free(c.ctx);
  c.ctx = nullptr;
}

OpenSSLAdapter::OpenSSLAdapter(AsyncSocket* socket)
    : SSLAdapter(socket), alive_(std::make_shared<bool>(true)) {}

OpenSSLAdapter::~OpenSSLAdapter() {
  alive_.reset();
  Cleanup();
}

int OpenSSLAdapter::StartSSL(const std::string& hostname) {
  if (state_ != State::kPlain) {
    RTC_LOG(LS_ERROR) << "StartSSL called twice";
    return -1;
  }
  if (hostname.empty() && !ignore_bad_cert_) {
    // Without a name the certificate could not be checked against anything.
    RTC_LOG(LS_ERROR) << "StartSSL needs the server's name";
    return -1;
  }
  hostname_ = hostname;
  state_ = State::kWaitConnect;
  if (wrapped()->GetState() == CS_CONNECTED) {
    if (BeginHandshake() != 0) {
      state_ = State::kPlain;
      return -1;
    }
    ContinueHandshake();
  }
  return 0;
}

int OpenSSLAdapter::BeginHandshake() {
  SSL_CTX* ctx = AcquireClientContext();
  if (!ctx) return -1;
  ssl_ = SSL_new(ctx);
  SSL_CTX_free(ctx);  // the session holds its own reference
  BIO* bio = ssl_ ? BIO_new(SocketBioMethod()) : nullptr;
  if (!bio) {
    RTC_LOG(LS_ERROR) << "Cannot create a TLS session: " << OpenSslErrors();
    Cleanup();
    return -1;
  }
  BIO_set_data(bio, this);
  BIO_set_init(bio, 1);
  SSL_set_bio(ssl_, bio, bio);
  SSL_set_connect_state(ssl_);

  IPAddress ip;
  const bool is_ip = IPFromString(hostname_, &ip);
  // RFC 6066: server names, never addresses, go into SNI.
  if (!is_ip && !hostname_.empty()) SSL_set_tlsext_host_name(ssl_, hostname_.c_str());
  if (ignore_bad_cert_) {
    RTC_LOG(LS_WARNING) << "TLS to " << hostname_ << " without certificate checks";
    SSL_set_verify(ssl_, SSL_VERIFY_NONE, nullptr);
  } else {
    SSL_set_verify(ssl_, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    int ok;
    if (is_ip) {
      ok = X509_VERIFY_PARAM_set1_ip_asc(param, hostname_.c_str());
    } else {
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      ok = X509_VERIFY_PARAM_set1_host(param, hostname_.c_str(), hostname_.size());
    }
    if (ok != 1) {
      RTC_LOG(LS_ERROR) << "Cannot check certificates for " << hostname_;
      Cleanup();
      return -1;
    }
  }
  state_ = State::kHandshaking;
  return 0;
}

void OpenSSLAdapter::ContinueHandshake() {
  ERR_clear_error();
  int r = SSL_do_handshake(ssl_);
  if (r == 1) {
    verify_result_ = SSL_get_verify_result(ssl_);
    state_ = State::kConnected;
    RTC_LOG(LS_VERBOSE) << "TLS connected to " << hostname_ << " (" << SSL_get_version(ssl_)
                        << ")";
    SignalConnectEvent(this);
    if (state_ == State::kConnected && write_wanted_) {
      write_wanted_ = false;
      SignalWriteEvent(this);
    }
    return;
  }
  int e = SSL_get_error(ssl_, r);
  if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return;
  verify_result_ = SSL_get_verify_result(ssl_);
  if (!ignore_bad_cert_ && verify_result_ != X509_V_OK) {
    RTC_LOG(LS_WARNING) << "Certificate of " << hostname_ << " refused: "
                        << X509_verify_cert_error_string(verify_result_);
    Fail(EACCES, "handshake");
    return;
  }
  int socket_error = wrapped()->GetError();
  Fail(e == SSL_ERROR_SYSCALL && socket_error != 0 && !IsBlockingError(socket_error)
           ? socket_error
           : EPROTO,
       "handshake");
}

int OpenSSLAdapter::BioWrite(const char* data, int len, bool* retry) {
  int r = wrapped()->Send(data, static_cast<size_t>(len));
  if (r < 0 && wrapped()->IsBlocking()) *retry = true;
  return r;
}

int OpenSSLAdapter::BioRead(char* buffer, int len, bool* retry) {
  bio_read_ = true;
  int r = wrapped()->Recv(buffer, static_cast<size_t>(len), nullptr);
  if (r < 0 && wrapped()->IsBlocking()) *retry = true;
  return r;
}

bool OpenSSLAdapter::FlushPending() {
  while (!pending_.empty() && state_ == State::kConnected) {
    ERR_clear_error();
    // The same bytes as the write that blocked, as the library requires.
    int r = SSL_write(ssl_, pending_.data(), static_cast<int>(pending_.size()));
    if (r > 0) {
      pending_.erase(0, static_cast<size_t>(r));
      continue;
    }
    int e = SSL_get_error(ssl_, r);
    if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) return false;
    Fail(EPROTO, "write");
    return false;
  }
  return pending_.empty() && state_ == State::kConnected;
}

int OpenSSLAdapter::Send(const void* data, size_t len) {
  switch (state_) {
    case State::kPlain:
      return wrapped()->Send(data, len);
    case State::kWaitConnect:
    case State::kHandshaking:
      error_ = EWOULDBLOCK;
      write_wanted_ = true;
      return -1;
    case State::kFailed:
      return -1;
    case State::kConnected:
      break;
  }
  if (len == 0) return 0;
  if (!FlushPending()) {
    if (state_ != State::kConnected) return -1;
    error_ = EWOULDBLOCK;
    write_wanted_ = true;
    return -1;
  }
  const int n = static_cast<int>(std::min(len, kMaxSendChunk));
  ERR_clear_error();
  int r = SSL_write(ssl_, data, n);
  if (r > 0) return r;
  int e = SSL_get_error(ssl_, r);
  if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) {
    // The library holds this record now; keep the bytes to retry it with
    // and count them as sent, so the caller may move on to other data.
    pending_.assign(static_cast<const char*>(data), static_cast<size_t>(n));
    write_wanted_ = true;
    return n;
  }
  Fail(EPROTO, "write");
  return -1;
}

int OpenSSLAdapter::SendTo(const void* data, size_t len, const SocketAddress& addr) {
  if (state_ == State::kPlain) return wrapped()->SendTo(data, len, addr);
  return Send(data, len);
}

int OpenSSLAdapter::Recv(void* buffer, size_t len, int64_t* timestamp) {
  if (timestamp) *timestamp = -1;
  switch (state_) {
    case State::kPlain:
      return wrapped()->Recv(buffer, len, timestamp);
    case State::kWaitConnect:
    case State::kHandshaking:
      error_ = EWOULDBLOCK;
      return -1;
    case State::kFailed:
      return -1;
    case State::kConnected:
      break;
  }
  if (len == 0) return 0;
  ERR_clear_error();
  bio_read_ = false;
  int r = SSL_read(ssl_, buffer, static_cast<int>(std::min<size_t>(len, INT_MAX)));
  if (!bio_read_ && ssl_) {
    // Served from bytes the library had already decrypted: the socket was
    // not read, so its read event would stay off. A zero-length Recv turns
    // it back on without taking anything.
    char unused;
    wrapped()->Recv(&unused, 0, nullptr);
  }
  if (r > 0) {
    Thread* thread = Thread::Current();
    if (SSL_pending(ssl_) > 0 && !read_event_posted_ && thread) {
      // Decrypted bytes wait inside the library, where the socket's poll
      // cannot see them: raise the read event for them ourselves.
      read_event_posted_ = true;
      std::weak_ptr<bool> alive = alive_;
      thread->PostTask(RTC_FROM_HERE, [this, alive] {
        if (!alive.lock()) return;
        read_event_posted_ = false;
        if (state_ == State::kConnected && ssl_ && SSL_pending(ssl_) > 0) SignalReadEvent(this);
      });
    }
    return r;
  }
  int e = SSL_get_error(ssl_, r);
  switch (e) {
    case SSL_ERROR_WANT_READ:
      error_ = EWOULDBLOCK;
      return -1;
    case SSL_ERROR_WANT_WRITE:
      read_needs_write_ = true;
      error_ = EWOULDBLOCK;
      return -1;
    case SSL_ERROR_ZERO_RETURN:
      // The server ended the session in order.
      Fail(0, "read");
      error_ = EWOULDBLOCK;
      return -1;
    default: {
      int socket_error = wrapped()->GetError();
      Fail(e == SSL_ERROR_SYSCALL && socket_error != 0 && !IsBlockingError(socket_error)
               ? socket_error
               : EPROTO,
           "read");
      return -1;
    }
  }
}

int OpenSSLAdapter::RecvFrom(void* buffer, size_t len, SocketAddress* from, int64_t* timestamp) {
  if (state_ == State::kPlain) return wrapped()->RecvFrom(buffer, len, from, timestamp);
  if (from) *from = GetRemoteAddress();
  return Recv(buffer, len, timestamp);
}

int OpenSSLAdapter::Close() {
  if (state_ == State::kConnected && ssl_) {
    ERR_clear_error();
    SSL_shutdown(ssl_);  // a close_notify if the socket takes it; no waiting
  }
  Cleanup();
  // A later Connect runs TLS again, as the same adapter is reused.
  if (state_ != State::kPlain) state_ = State::kWaitConnect;
  failure_reported_ = true;
  write_wanted_ = false;
  read_needs_write_ = false;
  pending_.clear();
  error_ = 0;
  return wrapped()->Close();
}

int OpenSSLAdapter::GetError() const {
  if (state_ == State::kPlain || state_ == State::kWaitConnect) return wrapped()->GetError();
  return error_;
}

Socket::ConnState OpenSSLAdapter::GetState() const {
  ConnState inner = wrapped()->GetState();
  switch (state_) {
    case State::kPlain:
    case State::kConnected:
      return inner;
    case State::kWaitConnect:
    case State::kHandshaking:
      return inner == CS_CLOSED ? CS_CLOSED : CS_CONNECTING;
    case State::kFailed:
      return CS_CLOSED;
  }
  return CS_CLOSED;
}

void OpenSSLAdapter::Fail(int error, const char* what) {
  if (error != 0) {
    RTC_LOG(LS_WARNING) << "TLS " << what << " with " << hostname_ << " failed (error " << error
                        << "): " << OpenSslErrors();
  }
  ERR_clear_error();
  error_ = error;
  close_error_ = error;
  state_ = State::kFailed;
  Cleanup();
  pending_.clear();
  wrapped()->Close();  // no more events from a dead session
  failure_reported_ = false;
  if (in_event_) return;  // reported when the handler is done
  Thread* thread = Thread::Current();
  if (!thread) {
    RTC_LOG(LS_WARNING) << "TLS failure off an rtc::Thread is not signalled";
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  thread->PostTask(RTC_FROM_HERE, [this, alive] {
    if (alive.lock()) ReportFailure();
  });
}

void OpenSSLAdapter::ReportFailure() {
  if (failure_reported_) return;
  failure_reported_ = true;
  SignalCloseEvent(this, close_error_);
}

void OpenSSLAdapter::Cleanup() {
  if (ssl_) SSL_free(ssl_);  // frees the BIO too
  ssl_ = nullptr;
}

void OpenSSLAdapter::OnConnectEvent(AsyncSocket*) {
  if (state_ == State::kPlain) {
    SignalConnectEvent(this);
    return;
  }
  if (state_ != State::kWaitConnect) return;
  EventScope scope(&in_event_, [this] { ReportFailure(); });
  if (BeginHandshake() != 0) {
    Fail(EPROTO, "start");
    return;
  }
  ContinueHandshake();
}

void OpenSSLAdapter::OnReadEvent(AsyncSocket*) {
  if (state_ == State::kPlain) {
    SignalReadEvent(this);
    return;
  }
  EventScope scope(&in_event_, [this] { ReportFailure(); });
  if (state_ == State::kHandshaking) {
    ContinueHandshake();
  } else if (state_ == State::kConnected) {
    SignalReadEvent(this);
  }
}

void OpenSSLAdapter::OnWriteEvent(AsyncSocket*) {
  if (state_ == State::kPlain) {
    SignalWriteEvent(this);
    return;
  }
  EventScope scope(&in_event_, [this] { ReportFailure(); });
  if (state_ == State::kHandshaking) {
    ContinueHandshake();
    return;
  }
  if (state_ != State::kConnected) return;
  if (read_needs_write_) {
    read_needs_write_ = false;
    SignalReadEvent(this);
  }
  if (FlushPending() && write_wanted_) {
    write_wanted_ = false;
    SignalWriteEvent(this);
  }
}

void OpenSSLAdapter::OnCloseEvent(AsyncSocket*, int error) {
  switch (state_) {
    case State::kPlain:
    case State::kWaitConnect:
    case State::kConnected:
      if (state_ == State::kConnected) {
        // Decrypted bytes still inside the library are the caller's: offer
        // them before the end, for as long as the caller takes some.
        for (int i = 0; i < 64 && state_ == State::kConnected && ssl_; ++i) {
          int before = SSL_pending(ssl_);
          if (before <= 0) break;
          SignalReadEvent(this);
          if (state_ != State::kConnected || !ssl_ || SSL_pending(ssl_) >= before) break;
        }
        if (state_ != State::kConnected) return;
        Cleanup();
        state_ = State::kFailed;
        error_ = error;
        failure_reported_ = true;
      }
      SignalCloseEvent(this, error);
      return;
    case State::kHandshaking: {
      EventScope scope(&in_event_, [this] { ReportFailure(); });
      // A handshake cut short is a failure, never an orderly end.
      Fail(error != 0 ? error : ECONNRESET, "handshake");
      return;
    }
    case State::kFailed:
      return;  // already reported
  }
}

}  // namespace rtc
