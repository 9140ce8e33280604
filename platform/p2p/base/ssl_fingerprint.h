#ifndef P2P_BASE_SSL_FINGERPRINT_H_
#define P2P_BASE_SSL_FINGERPRINT_H_

#include <memory>
#include <string>

namespace rtc {

// A certificate digest as a=fingerprint carries it (RFC 8122).
struct SSLFingerprint {
  SSLFingerprint() = default;
  SSLFingerprint(const std::string& algorithm, const std::string& digest)
      : algorithm(algorithm), digest(digest) {}

  // Parses "AB:CD:..." for a known algorithm ("sha-1", "sha-256", "sha-384",
  // "sha-512"); nullptr when the text or its length does not fit.
  static std::unique_ptr<SSLFingerprint> CreateFromRfc4572(const std::string& algorithm,
                                                           const std::string& text);

  // Upper-case hex pairs joined by ':'.
  std::string GetRfc4572Fingerprint() const;

  bool operator==(const SSLFingerprint& o) const {
    return algorithm == o.algorithm && digest == o.digest;
  }
  bool operator!=(const SSLFingerprint& o) const { return !(*this == o); }

  std::string algorithm;  // lower case
  std::string digest;     // raw bytes
};

// Digest length in bytes of an a=fingerprint algorithm name, 0 when unknown.
size_t FingerprintDigestLength(const std::string& algorithm);

}  // namespace rtc

#endif  // P2P_BASE_SSL_FINGERPRINT_H_
