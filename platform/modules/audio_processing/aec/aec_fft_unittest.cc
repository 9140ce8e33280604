#include "modules/audio_processing/aec/aec_fft.h"

#include <cmath>
#include <functional>
#include <string>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Signal {
  std::string name;
  std::function<float(size_t)> sample;
};

class AecFftTest : public ::testing::TestWithParam<Signal> {};

TEST_P(AecFftTest, MatchesNaiveDftAndInverts) {
  std::array<float, kAecFftSize> x;
  for (size_t i = 0; i < kAecFftSize; ++i)
    x[i] = GetParam().sample(i);
  AecFft fft;
  AecSpectrum X;
  fft.Forward(x, &X);
  double peak = 1.0;
  for (float v : x)
    peak = std::max(peak, static_cast<double>(std::fabs(v)));
  for (size_t k = 0; k < kAecFftBins; ++k) {
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < kAecFftSize; ++n) {
      re += x[n] * std::cos(2.0 * kPi * k * n / kAecFftSize);
      im -= x[n] * std::sin(2.0 * kPi * k * n / kAecFftSize);
    }
    EXPECT_NEAR(X.re[k], re, 1e-3 * peak * kAecFftSize) << "bin " << k;
    EXPECT_NEAR(X.im[k], im, 1e-3 * peak * kAecFftSize) << "bin " << k;
  }
  std::array<float, kAecFftSize> back;
  fft.Inverse(X, &back);
  for (size_t i = 0; i < kAecFftSize; ++i)
    EXPECT_NEAR(back[i], x[i], 1e-4 * peak) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, AecFftTest,
    ::testing::Values(Signal{"impulse", [](size_t i) { return i == 3 ? 1000.0f : 0.0f; }},
                      Signal{"dc", [](size_t) { return -7.0f; }},
                      Signal{"tone", [](size_t i) {
                               return static_cast<float>(3000.0 * std::sin(0.37 * i));
                             }},
                      Signal{"ramp", [](size_t i) { return static_cast<float>(i) - 64.0f; }},
                      Signal{"noise", [](size_t i) {
                               return static_cast<float>(((i * 2654435761u) >> 7) % 20001) -
                                      10000.0f;
                             }}),
    [](const ::testing::TestParamInfo<Signal>& info) { return info.param.name; });

TEST(AecFftTest, SquaredWindowsOfOverlappingFramesSumToOne) {
  AecFft fft;
  const auto& w = fft.sqrt_hann();
  for (size_t i = 0; i < kAecBlockSize; ++i)
    EXPECT_NEAR(w[i] * w[i] + w[i + kAecBlockSize] * w[i + kAecBlockSize], 1.0f, 1e-5f);
}

}  // namespace
}  // namespace webrtc
