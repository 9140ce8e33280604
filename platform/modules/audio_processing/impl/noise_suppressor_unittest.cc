#include "modules/audio_processing/impl/noise_suppressor.h"

#include <gtest/gtest.h>

#include "modules/audio_processing/impl/test_signals.h"

namespace webrtc {
namespace {

using Level = NoiseSuppressor::Level;

// SNR of a 1 kHz tone in white noise after suppression, over the last
// second of three.
double SnrAfter(int rate, int level, double* input_snr) {
  const size_t n = static_cast<size_t>(rate / 100);
  const size_t total = 300 * n;
  std::vector<float> tone = test::Sine(1000.0, 3000.0, rate, total);
  std::vector<float> noise = test::WhiteNoise(1000.0, total, 11);
  std::vector<float> x(total);
  for (size_t i = 0; i < total; ++i)
    x[i] = tone[i] + noise[i];
  *input_snr = test::ToneSnrDb(x, 1000.0, rate, total - rate, total);
  NoiseSuppressor ns(static_cast<Level>(level), rate, 1);
  for (size_t b = 0; b < 300; ++b)
    ns.Process(x.data() + b * n, n, 0);
  return test::ToneSnrDb(x, 1000.0, rate, total - rate, total);
}

class NoiseSuppressorRateTest : public ::testing::TestWithParam<int> {};

TEST_P(NoiseSuppressorRateTest, EveryLevelImprovesSnrAndHigherLevelsMore) {
  const int rate = GetParam();
  double previous = -100.0;
  for (int level = 0; level <= 3; ++level) {
    double input_snr = 0.0;
    const double snr = SnrAfter(rate, level, &input_snr);
    EXPECT_GT(snr, input_snr + 5.0) << "level " << level;
    EXPECT_GT(snr, previous + 1.5) << "level " << level;
    previous = snr;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, NoiseSuppressorRateTest,
                         ::testing::Values(8000, 16000, 32000, 48000));

TEST(NoiseSuppressorTest, ToneAloneKeepsItsLevel) {
  const int rate = 16000;
  NoiseSuppressor ns(Level::kVeryHigh, rate, 1);
  std::vector<float> x = test::Sine(440.0, 5000.0, rate, 200 * 160);
  for (size_t b = 0; b < 200; ++b)
    ns.Process(x.data() + b * 160, 160, 0);
  EXPECT_NEAR(test::Rms(x, x.size() - 16000), 5000.0 / std::sqrt(2.0), 5000.0 * 0.1);
}

TEST(NoiseSuppressorTest, WrongBlockOrChannelLeavesSamplesAlone) {
  NoiseSuppressor ns(Level::kHigh, 16000, 1);
  std::vector<float> x(100, 7.0f);
  ns.Process(x.data(), x.size(), 0);
  EXPECT_EQ(x[50], 7.0f);
  std::vector<float> y(160, 7.0f);
  ns.Process(y.data(), y.size(), 3);
  EXPECT_EQ(y[50], 7.0f);
  ns.Process(nullptr, 160, 0);
}

}  // namespace
}  // namespace webrtc
