#include "modules/audio_processing/om_lsa/lsa_tables.h"

#include <cmath>

#include "gtest/gtest.h"

namespace webrtc {
namespace lsa {
namespace {

TEST(LsaTablesTest, E1TableSpotValues) {
  const int32_t* e1 = E1Table();
  EXPECT_EQ(123380, e1[0]);
  EXPECT_EQ(87676, e1[1]);
  EXPECT_EQ(18283, e1[99]);
  // exp(E1(x)/2) falls towards one and reaches it (in Q14) near x = 10.
  for (size_t k = 1; k < kTableSize; ++k)
    EXPECT_LE(e1[k], e1[k - 1]) << k;
  for (size_t k = 1100; k < kTableSize; ++k)
    EXPECT_EQ(16384, e1[k]) << k;
  EXPECT_GT(e1[400], 16384);
}

TEST(LsaTablesTest, ExTableSpotValues) {
  const int16_t* ex = ExTable();
  EXPECT_EQ(16220, ex[0]);
  EXPECT_EQ(16059, ex[1]);
  EXPECT_EQ(6027, ex[99]);
  EXPECT_EQ(0, ex[kTableSize - 1]);
  EXPECT_EQ(0, ex[kTableSize - 2]);
}

TEST(LsaTablesTest, TableIndexOfQ24Values) {
  struct Case {
    int64_t v_q24;
    size_t index;
  };
  const Case cases[] = {
      {-5, 0},
      {0, 0},
      {1678, 0},                  // the floor 0.0001
      {(int64_t{1} << 24) / 50, 0},      // t = 1 (0.02 truncated)
      {(int64_t{1} << 24) * 3 / 100 + 1, 2},  // t = 3
      {int64_t{1} << 24, 99},     // 1.0: t = 100
      {251658240, 1499},          // 15.0, the cap
      {int64_t{1} << 40, 1499},   // beyond the table
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.index, TableIndex(c.v_q24)) << c.v_q24;
}

TEST(LsaTablesTest, SmoothingWindowIsSymmetricHann) {
  const int32_t* w = SmoothingWindow17();
  EXPECT_EQ(16384, w[8]);
  int64_t sum = 0;
  for (size_t k = 0; k < kSmoothingTaps; ++k) {
    EXPECT_NEAR(w[k], w[kSmoothingTaps - 1 - k], 1) << k;
    sum += w[k];
  }
  // The global average divides by 9, the window's sum.
  EXPECT_NEAR(9.0 * 16384.0, static_cast<double>(sum), 10.0);
}

TEST(LsaTablesTest, SquaredWindowOverlapAddsToAboutOne) {
  for (size_t n : {256, 1024}) {
    const std::vector<int32_t> w = SqrtHannWindowQ15(n);
    ASSERT_EQ(n, w.size());
    for (size_t j = 0; j < n; ++j)
      ASSERT_LE(w[j], 32768);
    for (size_t j = 0; j < n / 2; ++j) {
      const double sum = (double(w[j]) * w[j] + double(w[j + n / 2]) * w[j + n / 2]) / (1 << 30);
      EXPECT_NEAR(1.0, sum, 0.01) << "n=" << n << " j=" << j;
    }
  }
}

}  // namespace
}  // namespace lsa
}  // namespace webrtc
