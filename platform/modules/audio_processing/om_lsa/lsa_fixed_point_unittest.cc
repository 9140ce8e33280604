#include "modules/audio_processing/om_lsa/lsa_fixed_point.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"

namespace webrtc {
namespace lsa {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(LsaFixedPointTest, SaturateToInt32) {
  const struct {
    int64_t in;
    int32_t out;
  } cases[] = {{0, 0},          {-1, -1},      {kMax, kMax},         {int64_t{kMax} + 1, kMax},
               {kMin, kMin},    {int64_t{kMin} - 1, kMin}, {int64_t{1} << 50, kMax},
               {-(int64_t{1} << 50), kMin}};
  for (const auto& c : cases)
    EXPECT_EQ(c.out, SaturateToInt32(c.in)) << c.in;
}

TEST(LsaFixedPointTest, MulShiftEqualsPlainArithmeticWithoutOverflow) {
  // Operands whose product fits 32 bits give exactly the 32-bit result.
  const struct {
    int32_t a;
    int32_t b;
    int shift;
  } cases[] = {{1000, 4096, 12}, {-1000, 4096, 12}, {16384, 16384, 14}, {46340, 46340, 0},
               {-46340, 46340, 3}, {7, -3, 1},       {123456, 17, 9},     {-32768, 32767, 15}};
  for (const auto& c : cases) {
    const int32_t plain = (c.a * c.b) >> c.shift;
    EXPECT_EQ(plain, MulShiftSat(c.a, c.b, c.shift)) << c.a << "*" << c.b;
  }
  // Past 32 bits the result saturates instead of wrapping.
  EXPECT_EQ(kMax, MulShiftSat(1 << 30, 1 << 30, 10));
  EXPECT_EQ(kMin, MulShiftSat(-(1 << 30), 1 << 30, 10));
  EXPECT_EQ(1 << 30, MulShiftSat(1 << 30, 1 << 30, 30));
}

TEST(LsaFixedPointTest, SquareShiftCapped) {
  EXPECT_EQ(0, SquareShiftCapped(0, 14, 1 << 26));
  EXPECT_EQ(16384, SquareShiftCapped(16384, 14, 1 << 26));
  EXPECT_EQ(16384, SquareShiftCapped(-16384, 14, 1 << 26));
  EXPECT_EQ(1 << 26, SquareShiftCapped(1 << 20, 14, 1 << 26));
  EXPECT_EQ(1 << 26, SquareShiftCapped(int64_t{1} << 45, 14, 1 << 26));
  EXPECT_EQ(1 << 26, SquareShiftCapped(std::numeric_limits<int64_t>::max(), 0, 1 << 26));
}

TEST(LsaFixedPointTest, IntegerSqrt) {
  const struct {
    uint64_t in;
    uint64_t out;
  } cases[] = {{0, 0},
               {1, 1},
               {3, 1},
               {4, 2},
               {99, 9},
               {100, 10},
               {(uint64_t{1} << 62), uint64_t{1} << 31},
               {(uint64_t{1} << 62) - 1, (uint64_t{1} << 31) - 1},
               {std::numeric_limits<uint64_t>::max(), 0xFFFFFFFFull},
               {uint64_t{4294967295} * 4294967295, 4294967295}};
  for (const auto& c : cases)
    EXPECT_EQ(c.out, IntegerSqrt(c.in)) << c.in;
}

TEST(LsaFixedPointTest, PresenceLikelihoodEnds) {
  EXPECT_EQ(0, PresenceLikelihoodQ14(0));
  EXPECT_EQ(0, PresenceLikelihoodQ14(1638));
  EXPECT_EQ(16384, PresenceLikelihoodQ14(13107));
  EXPECT_EQ(16384, PresenceLikelihoodQ14(1 << 26));
  EXPECT_EQ(0, PresenceLikelihoodQ14(-5));
}

TEST(LsaFixedPointTest, PresenceLikelihoodMatchesFloatingReference) {
  // (ln zeta - ln zeta_min) * 2^28 / 34069 over the whole open range, in
  // long double: at most one unit of Q14 apart.
  int max_diff = 0;
  for (int32_t zeta = 1639; zeta < 13107; ++zeta) {
    const long double reference =
        (std::log(static_cast<long double>(zeta)) - std::log(1638.0L)) * 268435456.0L / 34069.0L;
    const int diff = std::abs(PresenceLikelihoodQ14(zeta) - static_cast<int>(reference));
    max_diff = std::max(max_diff, diff);
  }
  EXPECT_LE(max_diff, 1);
  // And the meaning: ln(zeta / 0.1) / ln 8, within the rounding of the
  // Q14 constants.
  for (double zeta : {0.15, 0.2, 0.3, 0.5, 0.7}) {
    const double ideal = std::log(zeta / 0.1) / std::log(8.0) * 16384.0;
    EXPECT_NEAR(ideal, PresenceLikelihoodQ14(static_cast<int32_t>(zeta * 16384.0)), 4.0) << zeta;
  }
}

TEST(LsaFixedPointTest, ToSample16) {
  EXPECT_EQ(0, ToSample16(0.0f));
  EXPECT_EQ(12, ToSample16(12.9f));
  EXPECT_EQ(-12, ToSample16(-12.9f));
  EXPECT_EQ(32767, ToSample16(1e9f));
  EXPECT_EQ(-32768, ToSample16(-1e9f));
  EXPECT_EQ(0, ToSample16(std::nanf("")));
  EXPECT_EQ(32767, ToSample16(std::numeric_limits<float>::infinity()));
}

}  // namespace
}  // namespace lsa
}  // namespace webrtc
