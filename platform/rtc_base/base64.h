#ifndef RTC_BASE_BASE64_H_
#define RTC_BASE_BASE64_H_

#include <cstddef>
#include <string>

namespace rtc {

// Standard Base64 (RFC 4648 section 4) with "=" padding.
class Base64 {
 public:
  static void EncodeFromArray(const void* data, size_t len, std::string* result);
  static std::string Encode(const std::string& data);

  // Strict: the standard alphabet, padded to a multiple of 4, no spaces or
  // line breaks. On failure returns false and leaves *result unchanged.
  static bool DecodeFromArray(const char* data, size_t len, std::string* result);
  static bool Decode(const std::string& data, std::string* result);
};

}  // namespace rtc

#endif  // RTC_BASE_BASE64_H_
