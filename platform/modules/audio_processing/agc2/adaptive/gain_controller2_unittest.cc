#include "modules/audio_processing/agc2/adaptive/gain_controller2.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace webrtc {
namespace {

constexpr double kPi = 3.14159265358979323846;

void FillVoiced(std::vector<float>* block, int rate, size_t offset, float amplitude) {
  for (size_t i = 0; i < block->size(); ++i) {
    const double t = static_cast<double>(i + offset) / rate;
    double s = 0.0;
    for (int h = 1; h <= 8; ++h)
      s += std::sin(2.0 * kPi * 120.0 * h * t) / h;
    (*block)[i] = static_cast<float>(amplitude * s / 2.0);
  }
}

double RmsDbfs(const std::vector<float>& x) {
  double e = 0.0;
  for (float s : x)
    e += static_cast<double>(s) * s;
  return 10.0 * std::log10(e / x.size() / (32768.0 * 32768.0));
}

AudioProcessing::Config::GainController2 AdaptiveConfig() {
  AudioProcessing::Config::GainController2 config;
  config.enabled = true;
  config.adaptive_digital.enabled = true;
  config.adaptive_digital.initial_gain_db = 0.0f;
  config.adaptive_digital.max_gain_change_db_per_second = 20.0f;
  return config;
}

TEST(GainController2Test, AdaptiveRaisesQuietSpeechTowardTarget) {
  const int rate = 16000;
  GainController2 agc(AdaptiveConfig(), rate);
  std::vector<float> block(160);
  FillVoiced(&block, rate, 0, 300.0f);
  const double in = RmsDbfs(block);  // about -48 dBFS
  float* ch[] = {block.data()};
  for (int b = 0; b < 400; ++b) {
    FillVoiced(&block, rate, b * 160, 300.0f);
    agc.Process(ch, 1, block.size());
  }
  const double out = RmsDbfs(block);
  EXPECT_GT(out, in + 20.0);
  EXPECT_LT(out, AdaptiveAgc::kTargetSpeechLevelDbfs + 2.0);
  const AdaptiveLevels levels = agc.GetAdaptiveLevels();
  EXPECT_GT(levels.speech_probability, 0.9f);
  EXPECT_NEAR(levels.rms_dbfs, in, 1.0);
  // Steady speech is not taken for background.
  EXPECT_LT(levels.noise_dbfs, -80.0f);
}

TEST(GainController2Test, LevelsReportNoiseAndLowProbabilityOnNoise) {
  GainController2 agc(AdaptiveConfig(), 48000);
  std::mt19937 rng(3);
  std::normal_distribution<float> dist(0.0f, 1000.0f);
  std::vector<float> block(480);
  float* ch[] = {block.data()};
  for (int b = 0; b < 200; ++b) {
    for (float& s : block)
      s = dist(rng);
    agc.Process(ch, 1, block.size());
  }
  const AdaptiveLevels levels = agc.GetAdaptiveLevels();
  EXPECT_LT(levels.speech_probability, 0.2f);
  const float expected = 20.0f * std::log10(1000.0f / 32768.0f);
  EXPECT_NEAR(levels.noise_dbfs, expected, 3.0f);
  EXPECT_NEAR(levels.rms_dbfs, expected, 2.0f);
  // Noise alone is not speech: the gain stays where it started.
  EXPECT_NEAR(agc.adaptive_agc()->gain_db(), 0.0f, 1e-3f);
}

TEST(GainController2Test, NoAdaptiveControllerReportsZeros) {
  AudioProcessing::Config::GainController2 config;
  config.enabled = true;
  config.fixed_digital.gain_db = 6.0f;
  GainController2 agc(config, 16000);
  std::vector<float> block(160, 1000.0f);
  float* ch[] = {block.data()};
  agc.Process(ch, 1, block.size());
  EXPECT_NEAR(block[0], 1000.0f * std::pow(10.0f, 6.0f / 20.0f), 1.0f);
  const AdaptiveLevels levels = agc.GetAdaptiveLevels();
  EXPECT_EQ(levels.rms_dbfs, 0.0f);
  EXPECT_EQ(levels.speech_probability, 0.0f);
  EXPECT_EQ(levels.noise_dbfs, 0.0f);
}

TEST(GainController2Test, LoudFixedGainDoesNotClip) {
  AudioProcessing::Config::GainController2 config;
  config.enabled = true;
  config.fixed_digital.gain_db = 30.0f;
  GainController2 agc(config, 16000);
  std::vector<float> block(160);
  float* ch[] = {block.data()};
  for (int b = 0; b < 50; ++b) {
    FillVoiced(&block, 16000, b * 160, 8000.0f);
    agc.Process(ch, 1, block.size());
    for (float s : block)
      ASSERT_LT(std::fabs(s), 32767.0f);
  }
}

TEST(GainController2Test, ValidateRejectsOutOfRange) {
  AudioProcessing::Config::GainController2 config;
  EXPECT_TRUE(GainController2::Validate(config));
  config.fixed_digital.gain_db = -1.0f;
  EXPECT_FALSE(GainController2::Validate(config));
  config.fixed_digital.gain_db = 50.0f;
  EXPECT_FALSE(GainController2::Validate(config));
  config.fixed_digital.gain_db = 0.0f;
  config.adaptive_digital.initial_gain_db = NAN;
  EXPECT_FALSE(GainController2::Validate(config));
}

}  // namespace
}  // namespace webrtc
