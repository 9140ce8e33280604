#ifndef MODULES_RTP_RTCP_SOURCE_SRTP_KEY_MATERIAL_H_
#define MODULES_RTP_RTCP_SOURCE_SRTP_KEY_MATERIAL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace webrtc {

// The SRTP protection profiles DTLS-SRTP negotiates (RFC 5764 4.1.2,
// RFC 7714 14.2), under their profile numbers.
enum class SrtpCryptoSuite : uint16_t {
  kAesCm128HmacSha1_80 = 0x0001,
  kAesCm128HmacSha1_32 = 0x0002,
  kAeadAes128Gcm = 0x0007,
};

// The profile for an OpenSSL profile name ("SRTP_AES128_CM_SHA1_80",
// "SRTP_AES128_CM_SHA1_32", "SRTP_AEAD_AES_128_GCM"), or for its number.
std::optional<SrtpCryptoSuite> SrtpCryptoSuiteFromName(const std::string& name);
std::optional<SrtpCryptoSuite> SrtpCryptoSuiteFromId(uint16_t id);
const char* SrtpCryptoSuiteName(SrtpCryptoSuite suite);

// Master key and master salt lengths of a suite.
size_t SrtpKeyLength(SrtpCryptoSuite suite);
size_t SrtpSaltLength(SrtpCryptoSuite suite);
// Bytes one side needs: key then salt.
inline size_t SrtpKeyAndSaltLength(SrtpCryptoSuite suite) {
  return SrtpKeyLength(suite) + SrtpSaltLength(suite);
}

// Splits the DTLS exporter output ("EXTRACTOR-dtls_srtp", RFC 5764 4.2),
// laid out client key | server key | client salt | server salt, into this
// side's sending and receiving key+salt. The client sends with the client
// key. False when `size` is not twice SrtpKeyAndSaltLength.
bool SplitDtlsSrtpKeyMaterial(SrtpCryptoSuite suite, const uint8_t* material, size_t size,
                              bool is_client, std::vector<uint8_t>* send_key,
                              std::vector<uint8_t>* receive_key);

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_SRTP_KEY_MATERIAL_H_
