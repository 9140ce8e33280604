#include "p2p/base/ssl_identity.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>

#include "rtc_base/helpers.h"

namespace rtc {

namespace {

const EVP_MD* DigestFor(const std::string& algorithm) {
  std::string alg = algorithm;
  std::transform(alg.begin(), alg.end(), alg.begin(), ::tolower);
  if (alg == "sha-1") return EVP_sha1();
  if (alg == "sha-224") return EVP_sha224();
  if (alg == "sha-256") return EVP_sha256();
  if (alg == "sha-384") return EVP_sha384();
  if (alg == "sha-512") return EVP_sha512();
  return nullptr;
}

}  // namespace

std::unique_ptr<SSLIdentity> SSLIdentity::CreateEcdsa(const std::string& common_name) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) return nullptr;
  X509* cert = X509_new();
  bool ok = cert != nullptr;
  ok = ok && X509_set_version(cert, 2);
  // A random positive serial, so that two identities never look alike.
  BIGNUM* serial = BN_new();
  ok = ok && serial && BN_rand(serial, 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) &&
       BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert));
  BN_free(serial);
  ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert), -60 * 60 * 24);
  ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert), 60 * 60 * 24 * 30);
  ok = ok && X509_set_pubkey(cert, key);
  X509_NAME* name = ok ? X509_get_subject_name(cert) : nullptr;
  ok = ok && name &&
       X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char*>(common_name.c_str()),
                                  -1, -1, 0) &&
       X509_set_issuer_name(cert, name);
  ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
  if (!ok) {
    X509_free(cert);
    EVP_PKEY_free(key);
    return nullptr;
  }
  return std::unique_ptr<SSLIdentity>(new SSLIdentity(key, cert));
}

SSLIdentity::~SSLIdentity() {
  X509_free(cert_);
  EVP_PKEY_free(key_);
}

std::unique_ptr<SSLFingerprint> SSLIdentity::Fingerprint(const std::string& algorithm) const {
  return FingerprintOfCertificate(cert_, algorithm);
}

std::unique_ptr<SSLFingerprint> FingerprintOfCertificate(X509* cert,
                                                         const std::string& algorithm) {
  const EVP_MD* md = DigestFor(algorithm);
  if (!md || !cert) return nullptr;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!X509_digest(cert, md, digest, &len)) return nullptr;
  std::string alg = algorithm;
  std::transform(alg.begin(), alg.end(), alg.begin(), ::tolower);
  return std::make_unique<SSLFingerprint>(alg,
                                          std::string(reinterpret_cast<char*>(digest), len));
}

}  // namespace rtc
