#ifndef RTC_BASE_SSL_TEST_UTIL_H_
#define RTC_BASE_SSL_TEST_UTIL_H_

// TLS pieces for tests: a certificate authority made at run time, and a
// blocking TLS echo server on loopback running on a thread of its own.

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtc_base/socket_address.h"

namespace rtc {

struct TestCertificate {
  std::string cert_pem;
  std::string key_pem;
};

class TestCertificateAuthority {
 public:
  // A self-signed CA (EC P-256, valid from an hour ago for a day).
  explicit TestCertificateAuthority(const std::string& common_name);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  bool ok() const { return cert_ && key_; }
  std::string cert_pem() const;

  // A server certificate for `names`; IP text becomes an IP entry, the rest
  // DNS entries. The first name is also the common name.
  TestCertificate MakeServerCertificate(const std::vector<std::string>& names) const;

  // Writes the CA certificate as PEM to `path`; false on failure.
  bool WriteCertFile(const std::string& path) const;

 private:
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
};

// A fresh directory under /tmp, removed with its files on destruction.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Accepts one TLS connection at a time on 127.0.0.1 (or ::1) and echoes
// what it reads. Counts handshakes that worked and failed.
class TestTlsEchoServer {
 public:
  TestTlsEchoServer(const TestCertificate& cert, int family = AF_INET);
  ~TestTlsEchoServer();

  bool ok() const { return listen_fd_ >= 0 && ctx_ != nullptr; }
  SocketAddress address() const { return address_; }
  int handshakes_ok() const { return handshakes_ok_; }
  int handshakes_failed() const { return handshakes_failed_; }

 private:
  void Run();
  void Serve(int fd);

  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  SocketAddress address_;
  std::atomic<bool> stop_{false};
  std::atomic<int> handshakes_ok_{0};
  std::atomic<int> handshakes_failed_{0};
  std::mutex mu_;
  int client_fd_ = -1;  // guarded by mu_: shut down to end a blocked read
  std::thread thread_;
};

}  // namespace rtc

#endif  // RTC_BASE_SSL_TEST_UTIL_H_
