#ifndef RTC_BASE_HELPERS_H_
#define RTC_BASE_HELPERS_H_

#include <cstdint>
#include <string>

namespace rtc {

// Random values from the system's cryptographic generator.
uint32_t CreateRandomId();
uint64_t CreateRandomId64();
// Non-zero: 0 often means "unset" to callers.
uint32_t CreateRandomNonZeroId();
// Letters and digits, `len` of them.
std::string CreateRandomString(size_t len);
// A version 4 UUID in the usual 8-4-4-4-12 lower-case hex form.
std::string CreateRandomUuid();
// Uniform in [0, 1).
double CreateRandomDouble();

}  // namespace rtc

#endif  // RTC_BASE_HELPERS_H_
