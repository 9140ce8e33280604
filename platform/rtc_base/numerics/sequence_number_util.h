#ifndef RTC_BASE_NUMERICS_SEQUENCE_NUMBER_UTIL_H_
#define RTC_BASE_NUMERICS_SEQUENCE_NUMBER_UTIL_H_

#include <cstdint>
#include <limits>
#include <optional>

namespace webrtc {

// Wrap-aware order of RTP sequence numbers and similar counters: `a` is
// ahead of `b` when it lies less than half the range after it. Exactly half
// the range apart, the larger value counts as ahead so that the relation
// stays antisymmetric.
template <typename T>
bool AheadOf(T a, T b) {
  static_assert(std::numeric_limits<T>::is_integer && !std::numeric_limits<T>::is_signed, "");
  constexpr T kHalf = static_cast<T>(std::numeric_limits<T>::max() / 2 + 1);
  if (static_cast<T>(a - b) == kHalf) return b < a;
  return a != b && static_cast<T>(a - b) < kHalf;
}

template <typename T>
bool AheadOrAt(T a, T b) {
  return a == b || AheadOf(a, b);
}

// Forward distance from `b` to `a` modulo the range.
template <typename T>
T ForwardDiff(T b, T a) {
  return static_cast<T>(a - b);
}

// Turns a wrapping counter of `kBits` bits into a monotonic 64-bit value.
template <int kBits>
class SeqNumUnwrapper {
 public:
  int64_t Unwrap(uint64_t value) {
    constexpr int64_t kRange = int64_t{1} << kBits;
    constexpr int64_t kMask = kRange - 1;
    value &= static_cast<uint64_t>(kMask);
    if (!last_) {
      last_ = static_cast<int64_t>(value);
      return *last_;
    }
    int64_t diff = (static_cast<int64_t>(value) - *last_) & kMask;
    if (diff >= kRange / 2) diff -= kRange;
    *last_ += diff;
    return *last_;
  }
  // The value that would be returned, without remembering it.
  int64_t Peek(uint64_t value) const {
    SeqNumUnwrapper copy = *this;
    return copy.Unwrap(value);
  }

 private:
  std::optional<int64_t> last_;
};

}  // namespace webrtc

#endif  // RTC_BASE_NUMERICS_SEQUENCE_NUMBER_UTIL_H_
