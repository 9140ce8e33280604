#include "modules/audio_processing/om_lsa/lsa_fft.h"

#include <cmath>
#include <complex>
#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace lsa {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<ComplexQ> RandomInput(size_t n, int32_t amplitude, uint32_t seed) {
  std::vector<ComplexQ> data(n);
  uint32_t state = seed;
  auto next = [&]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<int32_t>(static_cast<int64_t>(state >> 1) % (2 * int64_t{amplitude} + 1)) -
           amplitude;
  };
  for (ComplexQ& c : data) {
    c.re = next();
    c.im = next();
  }
  return data;
}

std::vector<std::complex<double>> NaiveDft(const std::vector<ComplexQ>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> out(n);
  for (size_t k = 0; k < n; ++k) {
    std::complex<double> sum = 0.0;
    for (size_t j = 0; j < n; ++j) {
      const double angle = -2.0 * kPi * static_cast<double>((j * k) % n) / static_cast<double>(n);
      sum += std::complex<double>(x[j].re, x[j].im) * std::polar(1.0, angle);
    }
    out[k] = sum;
  }
  return out;
}

class LsaFftSizeTest : public ::testing::TestWithParam<size_t> {};

TEST_P(LsaFftSizeTest, ForwardMatchesNaiveDft) {
  const size_t n = GetParam();
  LsaFft fft(n);
  ASSERT_EQ(0, fft.status());
  // Amplitudes as the transform sees them: 16-bit samples times 64.
  for (uint32_t seed : {1u, 7u, 99u}) {
    std::vector<ComplexQ> data = RandomInput(n, 1 << 21, seed);
    const std::vector<std::complex<double>> expected = NaiveDft(data);
    ASSERT_EQ(0, fft.Forward(data.data()));
    double max_error = 0.0;
    double max_value = 0.0;
    for (size_t k = 0; k < n; ++k) {
      max_error = std::max(max_error, std::abs(std::complex<double>(data[k].re, data[k].im) - expected[k]));
      max_value = std::max(max_value, std::abs(expected[k]));
    }
    // Q30 twiddles and truncating shifts: a few parts per million.
    EXPECT_LT(max_error, 4e-6 * max_value) << "N=" << n << " seed " << seed;
    EXPECT_GT(max_value, 1e6);
  }
}

TEST_P(LsaFftSizeTest, SingleToneLandsInItsBin) {
  const size_t n = GetParam();
  LsaFft fft(n);
  std::vector<ComplexQ> data(n);
  const size_t bin = 5;
  for (size_t j = 0; j < n; ++j) {
    const double angle = 2.0 * kPi * static_cast<double>(bin * j) / static_cast<double>(n);
    data[j] = {static_cast<int32_t>(std::lround(1e5 * std::cos(angle))),
               static_cast<int32_t>(std::lround(1e5 * std::sin(angle)))};
  }
  ASSERT_EQ(0, fft.Forward(data.data()));
  EXPECT_NEAR(1e5 * static_cast<double>(n), data[bin].re, 1e-4 * 1e5 * static_cast<double>(n));
  for (size_t k = 0; k < n; ++k) {
    if (k != bin) {
      EXPECT_LT(std::abs(std::complex<double>(data[k].re, data[k].im)), 200.0) << k;
    }
  }
}

TEST_P(LsaFftSizeTest, InverseUndoesForward) {
  const size_t n = GetParam();
  LsaFft fft(n);
  const std::vector<ComplexQ> original = RandomInput(n, 1 << 20, 5);
  std::vector<ComplexQ> data = original;
  ASSERT_EQ(0, fft.Forward(data.data()));
  ASSERT_EQ(0, fft.Inverse(data.data()));
  for (size_t j = 0; j < n; ++j) {
    EXPECT_NEAR(original[j].re, data[j].re, 4) << j;
    EXPECT_NEAR(original[j].im, data[j].im, 4) << j;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LsaFftSizeTest, ::testing::Values(256, 1024));

TEST(LsaFftTest, RefusesSizesThatAreNotPowersOfFour) {
  for (size_t n : {0, 1, 2, 8, 128, 512, 1000, 32768, 65536}) {
    LsaFft fft(n);
    EXPECT_EQ(kFftBadSize, fft.status()) << n;
    ComplexQ data[4] = {};
    EXPECT_EQ(kFftBadSize, fft.Forward(data)) << n;
  }
  for (size_t n : {4, 16, 64, 4096, 16384})
    EXPECT_EQ(0, LsaFft(n).status()) << n;
}

TEST(LsaFftTest, NullDataIsRefused) {
  LsaFft fft(256);
  EXPECT_EQ(kFftNullData, fft.Forward(nullptr));
  EXPECT_EQ(kFftNullData, fft.Inverse(nullptr));
}

TEST(LsaFftTest, FullScaleInputSaturatesInsteadOfWrapping) {
  LsaFft fft(1024);
  std::vector<ComplexQ> data(1024, ComplexQ{INT32_MAX / 2, INT32_MAX / 2});
  ASSERT_EQ(0, fft.Forward(data.data()));
  EXPECT_EQ(INT32_MAX, data[0].re);
  EXPECT_EQ(INT32_MAX, data[0].im);
}

}  // namespace
}  // namespace lsa
}  // namespace webrtc
