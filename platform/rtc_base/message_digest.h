#ifndef RTC_BASE_MESSAGE_DIGEST_H_
#define RTC_BASE_MESSAGE_DIGEST_H_

#include <cstddef>
#include <string>

namespace rtc {

// Digest names ComputeDigest knows.
extern const char DIGEST_SHA_1[];
extern const char DIGEST_SHA_256[];

// Bytes in a digest of `alg`; 0 for an unknown name.
size_t DigestLength(const std::string& alg);

// Writes the raw digest of `input` to `output` and returns its length; 0
// when `alg` is unknown or `output_len` is too small.
size_t ComputeDigest(const std::string& alg, const void* input, size_t input_len, void* output,
                     size_t output_len);

// The raw digest as a string; false for an unknown `alg`.
bool ComputeDigest(const std::string& alg, const std::string& input, std::string* output);

// Raw SHA-1 digest (20 bytes) of `input`.
std::string ComputeSha1(const std::string& input);

// Lower-case hex of any bytes, for logs and tests.
std::string HexEncode(const std::string& bytes);

}  // namespace rtc

#endif  // RTC_BASE_MESSAGE_DIGEST_H_
