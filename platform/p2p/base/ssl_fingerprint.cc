#include "p2p/base/ssl_fingerprint.h"

#include <algorithm>
#include <cctype>

namespace rtc {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

size_t FingerprintDigestLength(const std::string& algorithm) {
  std::string alg = algorithm;
  std::transform(alg.begin(), alg.end(), alg.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (alg == "sha-1") return 20;
  if (alg == "sha-224") return 28;
  if (alg == "sha-256") return 32;
  if (alg == "sha-384") return 48;
  if (alg == "sha-512") return 64;
  return 0;
}

std::unique_ptr<SSLFingerprint> SSLFingerprint::CreateFromRfc4572(const std::string& algorithm,
                                                                  const std::string& text) {
  size_t want = FingerprintDigestLength(algorithm);
  if (want == 0 || text.size() != want * 3 - 1) return nullptr;
  std::string digest;
  for (size_t i = 0; i < text.size(); i += 3) {
    int hi = HexValue(text[i]);
    int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return nullptr;
    if (i + 2 < text.size() && text[i + 2] != ':') return nullptr;
    digest.push_back(static_cast<char>(hi * 16 + lo));
  }
  std::string alg = algorithm;
  std::transform(alg.begin(), alg.end(), alg.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::make_unique<SSLFingerprint>(alg, digest);
}

std::string SSLFingerprint::GetRfc4572Fingerprint() const {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < digest.size(); ++i) {
    if (i) out.push_back(':');
    unsigned char b = static_cast<unsigned char>(digest[i]);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

}  // namespace rtc
