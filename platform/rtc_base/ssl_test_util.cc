#include "rtc_base/ssl_test_util.h"

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "rtc_base/ip_address.h"

namespace rtc {
namespace {

// How long the echo server waits on one client before giving up on it.
constexpr int kClientTimeoutSec = 10;
// Poll step of the accept loop, so that Stop is seen quickly.
constexpr int kAcceptPollMs = 50;

std::string BioToString(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(len));
}

std::string CertToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  std::string pem = BioToString(bio);
  BIO_free(bio);
  return pem;
}

std::string KeyToPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::string pem = BioToString(bio);
  BIO_free(bio);
  return pem;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `key` named `cn`, valid from an hour ago for a day.
X509* NewCert(EVP_PKEY* key, const std::string& cn) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  unsigned char serial[8];
  RAND_bytes(serial, sizeof(serial));
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return cert;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& common_name) {
  key_ = EVP_EC_gen("P-256");
  if (!key_) return;
  cert_ = NewCert(key_, common_name);
  X509_set_issuer_name(cert_, X509_get_subject_name(cert_));
  bool ok = AddExtension(cert_, cert_, NID_basic_constraints, "critical,CA:TRUE") &&
            AddExtension(cert_, cert_, NID_key_usage, "critical,keyCertSign,cRLSign") &&
            AddExtension(cert_, cert_, NID_subject_key_identifier, "hash") &&
            X509_sign(cert_, key_, EVP_sha256()) > 0;
  if (!ok) {
    X509_free(cert_);
    cert_ = nullptr;
  }
}

TestCertificateAuthority::~TestCertificateAuthority() {
  X509_free(cert_);
  EVP_PKEY_free(key_);
}

std::string TestCertificateAuthority::cert_pem() const { return cert_ ? CertToPem(cert_) : ""; }

TestCertificate TestCertificateAuthority::MakeServerCertificate(const std::vector<std::string>& names) const {
  TestCertificate out;
  if (!ok() || names.empty()) return out;
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) return out;
  X509* cert = NewCert(key, names[0]);
  X509_set_issuer_name(cert, X509_get_subject_name(cert_));
  std::string san;
  for (const std::string& n : names) {
    IPAddress ip;
    if (!san.empty()) san += ",";
    san += (IPFromString(n, &ip) ? "IP:" : "DNS:") + n;
  }
  bool ok = AddExtension(cert, cert_, NID_basic_constraints, "critical,CA:FALSE") &&
            AddExtension(cert, cert_, NID_subject_alt_name, san) &&
            AddExtension(cert, cert_, NID_ext_key_usage, "serverAuth") &&
            AddExtension(cert, cert_, NID_authority_key_identifier, "keyid") &&
            X509_sign(cert, key_, EVP_sha256()) > 0;
  if (ok) {
    out.cert_pem = CertToPem(cert);
    out.key_pem = KeyToPem(key);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

bool TestCertificateAuthority::WriteCertFile(const std::string& path) const {
  std::string pem = cert_pem();
  if (pem.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok = std::fwrite(pem.data(), 1, pem.size(), f) == pem.size();
  return std::fclose(f) == 0 && ok;
}

ScopedTempDir::ScopedTempDir() {
  char templ[] = "/tmp/zelk_test_XXXXXX";
  if (::mkdtemp(templ)) path_ = templ;
}

ScopedTempDir::~ScopedTempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TestTlsEchoServer::TestTlsEchoServer(const TestCertificate& cert, int family) {
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (!ctx_) return;
  BIO* cert_bio = BIO_new_mem_buf(cert.cert_pem.data(), static_cast<int>(cert.cert_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(cert.key_pem.data(), static_cast<int>(cert.key_pem.size()));
  X509* x509 = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  bool ok = x509 && key && SSL_CTX_use_certificate(ctx_, x509) == 1 &&
            SSL_CTX_use_PrivateKey(ctx_, key) == 1;
  X509_free(x509);
  EVP_PKEY_free(key);
  BIO_free(cert_bio);
  BIO_free(key_bio);
  if (!ok) {
    SSL_CTX_free(ctx_);
    ctx_ = nullptr;
    return;
  }

  listen_fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return;
  sockaddr_storage ss;
  size_t len = SocketAddress(GetLoopbackIP(family), 0).ToSockAddrStorage(&ss);
  socklen_t slen = sizeof(ss);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&ss), static_cast<socklen_t>(len)) != 0 ||
      ::listen(listen_fd_, 8) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&ss), &slen) != 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    return;
  }
  SocketAddressFromSockAddrStorage(ss, &address_);
  thread_ = std::thread([this] { Run(); });
}

TestTlsEchoServer::~TestTlsEchoServer() {
  stop_ = true;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (client_fd_ >= 0) ::shutdown(client_fd_, SHUT_RDWR);
  }
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  SSL_CTX_free(ctx_);
}

void TestTlsEchoServer::Run() {
  // Writing to a client that went away must fail with EPIPE here, not kill
  // the test: the signal is the writing thread's, so block it for this one.
  sigset_t pipe_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);
  while (!stop_) {
    pollfd pfd = {listen_fd_, POLLIN, 0};
    if (::poll(&pfd, 1, kAcceptPollMs) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval tv = {kClientTimeoutSec, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    {
      std::lock_guard<std::mutex> lock(mu_);
      client_fd_ = fd;
    }
    if (!stop_) Serve(fd);
    {
      std::lock_guard<std::mutex> lock(mu_);
      client_fd_ = -1;
    }
    ::close(fd);
  }
}

void TestTlsEchoServer::Serve(int fd) {
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {
    ++handshakes_failed_;
    ERR_clear_error();
    SSL_free(ssl);
    return;
  }
  ++handshakes_ok_;
  char buf[16384];
  while (!stop_) {
    int n = SSL_read(ssl, buf, sizeof(buf));
    if (n <= 0) break;
    int off = 0;
    while (off < n) {
      int w = SSL_write(ssl, buf + off, n - off);
      if (w <= 0) break;
      off += w;
    }
    if (off < n) break;
  }
  SSL_shutdown(ssl);
  ERR_clear_error();
  SSL_free(ssl);
}

}  // namespace rtc
