#ifndef RTC_BASE_OPENSSL_ADAPTER_H_
#define RTC_BASE_OPENSSL_ADAPTER_H_

#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "rtc_base/ssl_adapter.h"

namespace rtc {

// SSLAdapter over OpenSSL: a BIO of its own moves the records through the
// wrapped socket. Lives on the thread of the socket's server.
class OpenSSLAdapter : public SSLAdapter {
 public:
  explicit OpenSSLAdapter(AsyncSocket* socket);
  ~OpenSSLAdapter() override;

  void SetIgnoreBadCert(bool ignore) override { ignore_bad_cert_ = ignore; }
  int StartSSL(const std::string& hostname) override;
  long GetVerifyResult() const override { return verify_result_; }

  int Send(const void* data, size_t len) override;
  int SendTo(const void* data, size_t len, const SocketAddress& addr) override;
  int Recv(void* buffer, size_t len, int64_t* timestamp) override;
  int RecvFrom(void* buffer, size_t len, SocketAddress* from, int64_t* timestamp) override;
  int Close() override;
  int GetError() const override;
  ConnState GetState() const override;

  // For the BIO.
  int BioWrite(const char* data, int len, bool* retry);
  int BioRead(char* buffer, int len, bool* retry);

 protected:
  void OnConnectEvent(AsyncSocket* socket) override;
  void OnReadEvent(AsyncSocket* socket) override;
  void OnWriteEvent(AsyncSocket* socket) override;
  void OnCloseEvent(AsyncSocket* socket, int error) override;

 private:
  enum class State { kPlain, kWaitConnect, kHandshaking, kConnected, kFailed };

  int BeginHandshake();
  void ContinueHandshake();
  // Sends what an earlier Send left inside the TLS layer; true when empty.
  bool FlushPending();
  // Ends the TLS session with `error`, and reports it once: at once from
  // an event handler, else by a posted task.
  void Fail(int error, const char* what);
  void ReportFailure();
  void Cleanup();

  State state_ = State::kPlain;
  bool ignore_bad_cert_ = false;
  std::string hostname_;
  SSL* ssl_ = nullptr;
  int error_ = 0;
  // What the close event reports; error_ may meanwhile say "would block"
  // to the Recv that found the end.
  int close_error_ = 0;
  long verify_result_ = 0;
  bool in_event_ = false;          // inside one of the socket's signals
  bool failure_reported_ = true;   // a Fail waits to be reported when false
  bool write_wanted_ = false;      // a Send was refused: SignalWriteEvent owed
  bool read_needs_write_ = false;  // SSL_read wants the socket writable
  bool bio_read_ = false;          // the BIO read the socket during a call
  bool read_event_posted_ = false; // a read event for buffered bytes is queued
  std::string pending_;            // accepted by Send, not yet taken by TLS
  std::shared_ptr<bool> alive_;    // guards posted failure reports
};

// Drops the shared client context (CleanupSSL); the next session makes a
// new one.
void ReleaseSharedTlsContext();

}  // namespace rtc

#endif  // RTC_BASE_OPENSSL_ADAPTER_H_
