#ifndef MODULES_AUDIO_PROCESSING_OM_LSA_LSA_FIXED_POINT_H_
#define MODULES_AUDIO_PROCESSING_OM_LSA_LSA_FIXED_POINT_H_

#include <cstdint>
#include <limits>

namespace webrtc {
namespace lsa {

// Fixed-point formats of the suppressor: Qn means value * 2^n.
constexpr int32_t kOneQ14 = 1 << 14;

// Loud input makes several products of the gain stage exceed 32 bits, so
// they are formed in 64 bits and clamped back; where nothing overflows the
// result equals the plain 32-bit arithmetic.
inline int32_t SaturateToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// (a * b) >> shift, arithmetic shift, saturated to 32 bits.
inline int32_t MulShiftSat(int64_t a, int64_t b, int shift) {
  return SaturateToInt32((a * b) >> shift);
}

// Squares `ratio` and shifts it right by `shift`, capped at `cap`; a ratio
// whose square would leave 64 bits is simply at the cap.
inline int64_t SquareShiftCapped(int64_t ratio, int shift, int64_t cap) {
  if (ratio < 0)
    ratio = -ratio;
  if (ratio >= (int64_t{1} << 31))
    return cap;
  const int64_t square = (ratio * ratio) >> shift;
  return square < cap ? square : cap;
}

// A float sample as a 16-bit integer value: truncated, clipped to the
// 16-bit range (NaN gives 0) so the transform's headroom holds.
inline int32_t ToSample16(float value) {
  if (value != value)
    return 0;
  if (value <= -32768.0f)
    return -32768;
  if (value >= 32767.0f)
    return 32767;
  return static_cast<int32_t>(value);
}

// Integer square root (floor) of a 64-bit unsigned value.
uint64_t IntegerSqrt(uint64_t value);

// Presence likelihood of a smoothed a-priori SNR in Q14: 0 at or below
// zeta_min (0.1), one at or above zeta_max (0.8), in between
// ln(zeta / zeta_min) / ln 8 in Q14, truncated. The logarithm is taken in
// floating point so the result stays within one unit of the real value.
int32_t PresenceLikelihoodQ14(int32_t zeta_q14);

}  // namespace lsa
}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_OM_LSA_LSA_FIXED_POINT_H_
