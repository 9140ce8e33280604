#include "rtc_base/message_digest.h"

#include <openssl/evp.h>

#include <memory>

namespace rtc {

const char DIGEST_SHA_1[] = "sha-1";
const char DIGEST_SHA_256[] = "sha-256";

namespace {

const EVP_MD* DigestByName(const std::string& alg) {
  if (alg == DIGEST_SHA_1) return EVP_sha1();
  if (alg == DIGEST_SHA_256) return EVP_sha256();
  return nullptr;
}

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

size_t DigestLength(const std::string& alg) {
  const EVP_MD* md = DigestByName(alg);
  return md ? static_cast<size_t>(EVP_MD_get_size(md)) : 0;
}

size_t ComputeDigest(const std::string& alg, const void* input, size_t input_len, void* output,
                     size_t output_len) {
  const EVP_MD* md = DigestByName(alg);
  if (!md || output_len < static_cast<size_t>(EVP_MD_get_size(md))) return 0;
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  unsigned int len = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), input, input_len) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), static_cast<unsigned char*>(output), &len) != 1) {
    return 0;
  }
  return len;
}

bool ComputeDigest(const std::string& alg, const std::string& input, std::string* output) {
  unsigned char buf[EVP_MAX_MD_SIZE];
  size_t len = ComputeDigest(alg, input.data(), input.size(), buf, sizeof(buf));
  if (len == 0) return false;
  output->assign(reinterpret_cast<const char*>(buf), len);
  return true;
}

std::string ComputeSha1(const std::string& input) {
  std::string out;
  ComputeDigest(DIGEST_SHA_1, input, &out);
  return out;
}

std::string HexEncode(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  }
  return out;
}

}  // namespace rtc
