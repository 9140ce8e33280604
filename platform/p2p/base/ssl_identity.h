#ifndef P2P_BASE_SSL_IDENTITY_H_
#define P2P_BASE_SSL_IDENTITY_H_

#include <memory>
#include <string>

#include "p2p/base/ssl_fingerprint.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace rtc {

// A key pair and its self-signed certificate, as DTLS-SRTP uses them: the
// peer trusts the certificate only through its fingerprint in the SDP.
class SSLIdentity {
 public:
  // A fresh ECDSA P-256 key and a certificate valid for 30 days.
  static std::unique_ptr<SSLIdentity> CreateEcdsa(const std::string& common_name);
  ~SSLIdentity();

  EVP_PKEY* key() const { return key_; }
  X509* certificate() const { return cert_; }
  // Digest of the DER certificate with `algorithm` ("sha-256").
  std::unique_ptr<SSLFingerprint> Fingerprint(const std::string& algorithm) const;

 private:
  SSLIdentity(EVP_PKEY* key, X509* cert) : key_(key), cert_(cert) {}
  EVP_PKEY* key_;
  X509* cert_;
};

// The digest of `cert` with an a=fingerprint algorithm; nullptr when the
// algorithm is unknown.
std::unique_ptr<SSLFingerprint> FingerprintOfCertificate(X509* cert, const std::string& algorithm);

}  // namespace rtc

#endif  // P2P_BASE_SSL_IDENTITY_H_
