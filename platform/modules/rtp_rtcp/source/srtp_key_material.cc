#include "modules/rtp_rtcp/source/srtp_key_material.h"

namespace webrtc {
namespace {

struct SuiteInfo {
  SrtpCryptoSuite suite;
  const char* name;
  size_t key_length;
  size_t salt_length;
};

constexpr SuiteInfo kSuites[] = {
    {SrtpCryptoSuite::kAesCm128HmacSha1_80, "SRTP_AES128_CM_SHA1_80", 16, 14},
    {SrtpCryptoSuite::kAesCm128HmacSha1_32, "SRTP_AES128_CM_SHA1_32", 16, 14},
    {SrtpCryptoSuite::kAeadAes128Gcm, "SRTP_AEAD_AES_128_GCM", 16, 12},
};

const SuiteInfo* Find(SrtpCryptoSuite suite) {
  for (const SuiteInfo& info : kSuites) {
    if (info.suite == suite)
      return &info;
  }
  return nullptr;
}

}  // namespace

std::optional<SrtpCryptoSuite> SrtpCryptoSuiteFromName(const std::string& name) {
  for (const SuiteInfo& info : kSuites) {
    if (name == info.name)
      return info.suite;
  }
  return std::nullopt;
}

std::optional<SrtpCryptoSuite> SrtpCryptoSuiteFromId(uint16_t id) {
  for (const SuiteInfo& info : kSuites) {
    if (static_cast<uint16_t>(info.suite) == id)
      return info.suite;
  }
  return std::nullopt;
}

const char* SrtpCryptoSuiteName(SrtpCryptoSuite suite) {
  const SuiteInfo* info = Find(suite);
  return info != nullptr ? info->name : "";
}

size_t SrtpKeyLength(SrtpCryptoSuite suite) {
  const SuiteInfo* info = Find(suite);
  return info != nullptr ? info->key_length : 0;
}

size_t SrtpSaltLength(SrtpCryptoSuite suite) {
  const SuiteInfo* info = Find(suite);
  return info != nullptr ? info->salt_length : 0;
}

bool SplitDtlsSrtpKeyMaterial(SrtpCryptoSuite suite, const uint8_t* material, size_t size,
                              bool is_client, std::vector<uint8_t>* send_key,
                              std::vector<uint8_t>* receive_key) {
  const size_t key = SrtpKeyLength(suite);
  const size_t salt = SrtpSaltLength(suite);
  if (key == 0 || material == nullptr || size != 2 * (key + salt))
    return false;
  const uint8_t* client_key = material;
  const uint8_t* server_key = material + key;
  const uint8_t* client_salt = material + 2 * key;
  const uint8_t* server_salt = material + 2 * key + salt;
  auto join = [&](const uint8_t* k, const uint8_t* s) {
    std::vector<uint8_t> out(k, k + key);
    out.insert(out.end(), s, s + salt);
    return out;
  };
  *send_key = is_client ? join(client_key, client_salt) : join(server_key, server_salt);
  *receive_key = is_client ? join(server_key, server_salt) : join(client_key, client_salt);
  return true;
}

}  // namespace webrtc
