#ifndef RTC_BASE_CHECKS_H_
#define RTC_BASE_CHECKS_H_

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

// Fatal checks for programmer errors only; peer input is never checked
// with these (parsers return a status instead).
//
//   RTC_CHECK(ptr) << "extra text";
//   RTC_DCHECK(x > 0);   // compiled out of NDEBUG builds
namespace rtc {
namespace checks_internal {

// Prints the failed condition and whatever was streamed, then aborts.
class FatalMessage {
 public:
  FatalMessage(const char* file, int line, const char* condition) {
    stream_ << "Fatal check failed at " << file << ":" << line << ": " << condition << " ";
  }
  [[noreturn]] ~FatalMessage() {
    std::string text = stream_.str();
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    std::abort();
  }
  std::ostream& stream() { return stream_; }

 private:
  std::ostringstream stream_;
};

// Turns the stream expression into void so it fits in a ?: branch.
struct Voidify {
  void operator&(std::ostream&) {}
};

}  // namespace checks_internal
}  // namespace rtc

#define RTC_CHECK(condition)                    \
  (condition) ? static_cast<void>(0)            \
              : ::rtc::checks_internal::Voidify() & \
                    ::rtc::checks_internal::FatalMessage(__FILE__, __LINE__, #condition).stream()

#define RTC_CHECK_EQ(a, b) RTC_CHECK((a) == (b))
#define RTC_CHECK_NE(a, b) RTC_CHECK((a) != (b))
#define RTC_CHECK_LE(a, b) RTC_CHECK((a) <= (b))
#define RTC_CHECK_LT(a, b) RTC_CHECK((a) < (b))
#define RTC_CHECK_GE(a, b) RTC_CHECK((a) >= (b))
#define RTC_CHECK_GT(a, b) RTC_CHECK((a) > (b))
#define RTC_NOTREACHED() RTC_CHECK(false) << "unreachable"

#if defined(NDEBUG)
#define RTC_DCHECK(condition) \
  while (false) RTC_CHECK(condition)
#else
#define RTC_DCHECK(condition) RTC_CHECK(condition)
#endif
#define RTC_DCHECK_EQ(a, b) RTC_DCHECK((a) == (b))
#define RTC_DCHECK_LE(a, b) RTC_DCHECK((a) <= (b))
#define RTC_DCHECK_LT(a, b) RTC_DCHECK((a) < (b))
#define RTC_DCHECK_GE(a, b) RTC_DCHECK((a) >= (b))
#define RTC_DCHECK_GT(a, b) RTC_DCHECK((a) > (b))

#endif  // RTC_BASE_CHECKS_H_
