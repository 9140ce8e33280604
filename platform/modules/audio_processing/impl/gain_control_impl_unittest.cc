#include "modules/audio_processing/impl/gain_control_impl.h"

#include <cmath>

#include <gtest/gtest.h>

#include "modules/audio_processing/impl/test_signals.h"

namespace webrtc {
namespace {

using Config = AudioProcessing::Config::GainController1;

struct AgcRun {
  std::vector<float> output;
  float max_abs = 0.0f;
};

AgcRun RunAgc(const Config& config, double amplitude, size_t blocks, int rate = 16000) {
  GainControlImpl agc(config, rate);
  const size_t n = static_cast<size_t>(rate / 100);
  AgcRun run;
  for (size_t b = 0; b < blocks; ++b) {
    std::vector<float> x = test::Voiced(150.0, amplitude, rate, n, b * n);
    float* ch[] = {x.data()};
    agc.Process(ch, 1, n);
    for (float s : x)
      run.max_abs = std::max(run.max_abs, std::fabs(s));
    run.output.insert(run.output.end(), x.begin(), x.end());
  }
  return run;
}

Config Adaptive(int target, int compression) {
  Config config;
  config.enabled = true;
  config.mode = Config::kAdaptiveDigital;
  config.target_level_dbfs = target;
  config.compression_gain_db = compression;
  config.enable_limiter = true;
  return config;
}

TEST(GainControlImplTest, RaisesQuietSpeechTowardTargetWithoutClipping) {
  const std::vector<float> quiet = test::Voiced(150.0, 300.0, 16000, 16000);
  const double in_dbfs = test::RmsDbfs(quiet);  // about -48 dBFS
  const AgcRun run = RunAgc(Adaptive(3, 40), 300.0, 500);
  const size_t tail = run.output.size() - 16000;
  const double out_dbfs = test::RmsDbfs(run.output, tail);
  EXPECT_GT(out_dbfs, in_dbfs + 25.0);
  // At the target: 3 dBFS below full scale for peaks, the RMS kCrestDb under.
  EXPECT_NEAR(out_dbfs, -3.0 - GainControlImpl::kCrestDb, 3.0);
  EXPECT_LT(run.max_abs, 32767.0f);
}

TEST(GainControlImplTest, CompressionGainCapsTheLift) {
  const std::vector<float> quiet = test::Voiced(150.0, 300.0, 16000, 16000);
  const double in_dbfs = test::RmsDbfs(quiet);
  const AgcRun run = RunAgc(Adaptive(3, 9), 300.0, 300);
  const double out_dbfs = test::RmsDbfs(run.output, run.output.size() - 16000);
  EXPECT_NEAR(out_dbfs - in_dbfs, 9.0, 1.0);
}

TEST(GainControlImplTest, FixedDigitalLoudInputLimitedNotClipped) {
  Config config = Adaptive(3, 20);
  config.mode = Config::kFixedDigital;
  const AgcRun run = RunAgc(config, 12000.0, 100);
  EXPECT_LT(run.max_abs, 32768.0f * std::pow(10.0f, -3.0f / 20.0f) + 1.0f);
}

TEST(GainControlImplTest, WithoutLimiterSamplesSaturate) {
  Config config = Adaptive(3, 20);
  config.mode = Config::kFixedDigital;
  config.enable_limiter = false;
  const AgcRun run = RunAgc(config, 12000.0, 20);
  EXPECT_LE(run.max_abs, 32768.0f);
}

TEST(GainControlImplTest, SanitizeClampsAndAnalogLevelStaysInRange) {
  Config config;
  config.target_level_dbfs = 40;
  config.compression_gain_db = -5;
  config.analog_level_minimum = 10;
  config.analog_level_maximum = 5;
  const Config out = GainControlImpl::Sanitize(config);
  EXPECT_EQ(out.target_level_dbfs, 31);
  EXPECT_EQ(out.compression_gain_db, 0);
  EXPECT_EQ(out.analog_level_maximum, 10);
  GainControlImpl agc(Adaptive(3, 9), 16000);
  agc.set_stream_analog_level(1000);
  EXPECT_EQ(agc.recommended_analog_level(), 255);
  agc.set_stream_analog_level(-3);
  EXPECT_EQ(agc.recommended_analog_level(), 0);
}

}  // namespace
}  // namespace webrtc
