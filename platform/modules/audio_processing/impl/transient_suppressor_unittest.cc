#include "modules/audio_processing/impl/transient_suppressor.h"

#include <cmath>

#include <gtest/gtest.h>

#include "modules/audio_processing/impl/test_signals.h"

namespace webrtc {
namespace {

// Background tone with a keystroke-like click (5 ms of decaying noise) every
// 300 ms.
struct Signal {
  std::vector<float> samples;
  std::vector<bool> click;
};

Signal WithClicks(int rate, size_t blocks, double click_amplitude) {
  const size_t n = static_cast<size_t>(rate / 100);
  Signal s;
  s.samples = test::Sine(300.0, 500.0, rate, blocks * n);
  s.click.assign(s.samples.size(), false);
  const std::vector<float> burst = test::WhiteNoise(click_amplitude, s.samples.size(), 5);
  const size_t period = static_cast<size_t>(rate) * 3 / 10;
  const size_t length = static_cast<size_t>(rate) / 200;
  for (size_t start = period; start + length < s.samples.size(); start += period) {
    for (size_t i = 0; i < length; ++i) {
      s.samples[start + i] += burst[start + i] * std::exp(-3.0 * i / length);
      s.click[start + i] = true;
    }
  }
  return s;
}

double Energy(const std::vector<float>& x, const std::vector<bool>& mask, bool want) {
  double e = 0.0;
  for (size_t i = 0; i < x.size(); ++i)
    if (mask[i] == want)
      e += static_cast<double>(x[i]) * x[i];
  return e;
}

class TransientSuppressorTest : public ::testing::TestWithParam<int> {};

TEST_P(TransientSuppressorTest, AttenuatesClicksKeepsBackground) {
  const int rate = GetParam();
  const size_t n = static_cast<size_t>(rate / 100);
  Signal s = WithClicks(rate, 300, 15000.0);
  const std::vector<float> original = s.samples;
  TransientSuppressor ts(rate, 1);
  int detected_blocks = 0;
  for (size_t b = 0; b < 300; ++b) {
    float* ch[] = {s.samples.data() + b * n};
    ts.Process(ch, 1, n);
    detected_blocks += ts.transient_detected() ? 1 : 0;
  }
  const double click_before = Energy(original, s.click, true);
  const double click_after = Energy(s.samples, s.click, true);
  EXPECT_LT(10.0 * std::log10(click_after / click_before), -10.0);
  const double rest_before = Energy(original, s.click, false);
  const double rest_after = Energy(s.samples, s.click, false);
  EXPECT_NEAR(10.0 * std::log10(rest_after / rest_before), 0.0, 0.5);
  EXPECT_GE(detected_blocks, 9);   // one click every 300 ms over 3 s
  EXPECT_LE(detected_blocks, 30);
}

INSTANTIATE_TEST_SUITE_P(Rates, TransientSuppressorTest, ::testing::Values(16000, 48000));

TEST(TransientSuppressorTestPlain, SustainedLoudSoundIsNotAClick) {
  const int rate = 16000;
  std::vector<float> x = test::Sine(300.0, 200.0, rate, 50 * 160);
  std::vector<float> loud = test::Sine(500.0, 10000.0, rate, 100 * 160);
  x.insert(x.end(), loud.begin(), loud.end());
  TransientSuppressor ts(rate, 1);
  for (size_t b = 0; b < 150; ++b) {
    float* ch[] = {x.data() + b * 160};
    ts.Process(ch, 1, 160);
  }
  // The last half second of the loud part passes at full level.
  EXPECT_NEAR(test::Rms(x, x.size() - 8000), 10000.0 / std::sqrt(2.0), 100.0);
  EXPECT_FALSE(ts.transient_detected());
}

}  // namespace
}  // namespace webrtc
