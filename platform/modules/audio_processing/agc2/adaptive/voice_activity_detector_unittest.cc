#include "modules/audio_processing/agc2/adaptive/voice_activity_detector.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace webrtc {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A vowel-like block train: a 140 Hz fundamental with falling harmonics.
std::vector<float> Voiced(int rate, size_t n, float amplitude, size_t offset) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i + offset) / rate;
    double s = 0.0;
    for (int h = 1; h <= 10; ++h)
      s += std::sin(2.0 * kPi * 140.0 * h * t) / h;
    out[i] = static_cast<float>(amplitude * s / 2.0);
  }
  return out;
}

std::vector<float> Noise(size_t n, float stddev, std::mt19937* rng) {
  std::normal_distribution<float> dist(0.0f, stddev);
  std::vector<float> out(n);
  for (float& s : out)
    s = dist(*rng);
  return out;
}

struct Case {
  int rate;
};

class VadTest : public ::testing::TestWithParam<Case> {};

TEST_P(VadTest, VoicedHighNoiseLowSilenceZero) {
  const int rate = GetParam().rate;
  const size_t n = static_cast<size_t>(rate / 100);
  VoiceActivityDetector vad;
  float voiced_min = 1.0f;
  for (int b = 0; b < 100; ++b) {
    std::vector<float> block = Voiced(rate, n, 8000.0f, b * n);
    VoiceActivityDetector::Result r = vad.Analyze(block.data(), n, rate);
    if (b >= 10)
      voiced_min = std::min(voiced_min, r.speech_probability);
  }
  EXPECT_GT(voiced_min, 0.9f);

  std::mt19937 rng(7);
  float noise_max = 0.0f;
  for (int b = 0; b < 100; ++b) {
    std::vector<float> block = Noise(n, 3000.0f, &rng);
    VoiceActivityDetector::Result r = vad.Analyze(block.data(), n, rate);
    if (b >= 10)
      noise_max = std::max(noise_max, r.speech_probability);
    EXPECT_NEAR(r.rms_dbfs, 20.0f * std::log10(3000.0f / 32768.0f), 3.0f);
  }
  EXPECT_LT(noise_max, 0.2f);

  std::vector<float> silence(n, 0.0f);
  VoiceActivityDetector::Result r;
  for (int b = 0; b < 20; ++b)
    r = vad.Analyze(silence.data(), n, rate);
  EXPECT_LT(r.speech_probability, 0.01f);
  EXPECT_EQ(r.rms_dbfs, -90.0f);
}

INSTANTIATE_TEST_SUITE_P(Rates, VadTest,
                         ::testing::Values(Case{8000}, Case{16000}, Case{32000}, Case{48000}));

TEST(VadTest, BadInputGivesSilentResult) {
  VoiceActivityDetector vad;
  VoiceActivityDetector::Result r = vad.Analyze(nullptr, 160, 16000);
  EXPECT_EQ(r.speech_probability, 0.0f);
  float x[4] = {1, 2, 3, 4};
  r = vad.Analyze(x, 4, 100);  // rate below what the detector decimates to
  EXPECT_EQ(r.speech_probability, 0.0f);
}

TEST(DbfsTest, FullScaleAndFloor) {
  EXPECT_NEAR(AmplitudeToDbfs(32768.0f), 0.0f, 1e-4f);
  EXPECT_NEAR(AmplitudeToDbfs(3276.8f), -20.0f, 1e-3f);
  EXPECT_EQ(AmplitudeToDbfs(0.0f), -90.0f);
  EXPECT_EQ(AmplitudeToDbfs(1e-9f), -90.0f);
}

}  // namespace
}  // namespace webrtc
