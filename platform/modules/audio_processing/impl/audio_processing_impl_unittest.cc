#include "modules/audio_processing/impl/audio_processing_impl.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "modules/audio_processing/impl/audio_processing_builder.h"
#include "modules/audio_processing/impl/test_signals.h"
#include "rtc_base/ref_counted_object.h"

namespace webrtc {
namespace {

using Config = AudioProcessing::Config;

// An echo canceller stand-in that counts what reaches it and takes a fixed
// 6 dB off the capture.
class CountingEchoControl : public EchoControl {
 public:
  struct Counts {
    int render = 0;
    int capture = 0;
    int delay_ms = -1;
    int level_changes = 0;
  };
  explicit CountingEchoControl(Counts* counts) : counts_(counts) {}
  void AnalyzeRender(AudioBuffer*) override { ++counts_->render; }
  void AnalyzeCapture(AudioBuffer*) override {}
  void ProcessCapture(AudioBuffer* capture, bool level_change) override {
    ++counts_->capture;
    counts_->level_changes += level_change ? 1 : 0;
    for (size_t c = 0; c < capture->num_channels(); ++c)
      for (size_t i = 0; i < capture->num_frames(); ++i)
        capture->channels()[c][i] *= 0.5f;
  }
  Metrics GetMetrics() const override { return Metrics{12.5, 20.0, counts_->delay_ms}; }
  void SetAudioBufferDelay(int delay_ms) override { counts_->delay_ms = delay_ms; }

 private:
  Counts* counts_;
};

class CountingFactory : public EchoControlFactory {
 public:
  explicit CountingFactory(CountingEchoControl::Counts* counts) : counts_(counts) {}
  std::unique_ptr<EchoControl> Create(int, size_t, size_t) override {
    ++created;
    return std::make_unique<CountingEchoControl>(counts_);
  }
  int created = 0;

 private:
  CountingEchoControl::Counts* counts_;
};

rtc::scoped_refptr<AudioProcessingImpl> MakeApm(std::unique_ptr<EchoControlFactory> f = nullptr) {
  return rtc::scoped_refptr<AudioProcessingImpl>(
      new rtc::RefCountedObject<AudioProcessingImpl>(std::move(f)));
}

Config FullConfig() {
  Config c;
  c.high_pass_filter.enabled = true;
  c.echo_canceller.enabled = true;
  c.echo_canceller.mobile_mode = true;
  c.noise_suppression.enabled = true;
  c.noise_suppression.level = Config::NoiseSuppression::kVeryHigh;
  c.transient_suppression.enabled = true;
  c.voice_detection.enabled = true;
  c.gain_controller1.enabled = true;
  c.gain_controller1.mode = Config::GainController1::kFixedDigital;
  c.gain_controller1.target_level_dbfs = 6;
  c.gain_controller1.compression_gain_db = 15;
  c.gain_controller1.enable_limiter = false;
  c.gain_controller1.analog_level_minimum = 1;
  c.gain_controller1.analog_level_maximum = 200;
  c.gain_controller2.enabled = true;
  c.gain_controller2.fixed_digital.gain_db = 3.0f;
  c.gain_controller2.adaptive_digital.enabled = true;
  c.gain_controller2.adaptive_digital.initial_gain_db = 12.0f;
  c.residual_echo_detector.enabled = true;
  c.pre_amplifier.enabled = true;
  c.pre_amplifier.fixed_gain_factor = 2.0f;
  return c;
}

TEST(AudioProcessingImplTest, ConfigRoundTripsThroughApplyConfig) {
  auto apm = MakeApm();
  EXPECT_EQ(apm->GetConfig(), Config());
  const Config c = FullConfig();
  apm->ApplyConfig(c);
  EXPECT_EQ(apm->GetConfig(), c);
  EXPECT_TRUE(apm->mobile_echo_controller_active());
  EXPECT_TRUE(apm->noise_suppressor_active());
  EXPECT_TRUE(apm->gain_controller2_active());
  EXPECT_NE(c.ToString().find("mobile_mode: true"), std::string::npos);

  Config off;
  apm->ApplyConfig(off);
  EXPECT_EQ(apm->GetConfig(), off);
  EXPECT_FALSE(apm->mobile_echo_controller_active());
  EXPECT_FALSE(apm->noise_suppressor_active());
  EXPECT_FALSE(apm->gain_controller2_active());
}

TEST(AudioProcessingImplTest, OutOfRangeSettingsAreClampedOrRejected) {
  auto apm = MakeApm();
  Config good = FullConfig();
  apm->ApplyConfig(good);
  Config bad = good;
  bad.noise_suppression.level = static_cast<Config::NoiseSuppression::Level>(9);
  bad.gain_controller1.target_level_dbfs = 99;
  bad.gain_controller2.fixed_digital.gain_db = 80.0f;
  bad.pre_amplifier.fixed_gain_factor = NAN;
  apm->ApplyConfig(bad);
  const Config now = apm->GetConfig();
  EXPECT_EQ(now.noise_suppression.level, Config::NoiseSuppression::kVeryHigh);
  EXPECT_EQ(now.gain_controller1.target_level_dbfs, 31);
  // Invalid gain controller 2 settings keep the previous ones whole.
  EXPECT_EQ(now.gain_controller2, good.gain_controller2);
  EXPECT_EQ(now.pre_amplifier.fixed_gain_factor, 2.0f);
}

struct FormatCase {
  int in_rate;
  size_t in_channels;
  int out_rate;
  size_t out_channels;
  int expected;
};

class StreamFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StreamFormatTest, ValidatesFormats) {
  const FormatCase f = GetParam();
  auto apm = MakeApm();
  std::vector<int16_t> in(960 * 8, 100), out(960 * 8, 0);
  EXPECT_EQ(apm->ProcessStream(in.data(), StreamConfig(f.in_rate, f.in_channels),
                               StreamConfig(f.out_rate, f.out_channels), out.data()),
            f.expected);
  EXPECT_EQ(apm->ProcessReverseStream(in.data(), StreamConfig(f.in_rate, f.in_channels),
                                      StreamConfig(f.out_rate, f.out_channels), out.data()),
            f.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StreamFormatTest,
    ::testing::Values(FormatCase{16000, 1, 16000, 1, AudioProcessing::kNoError},
                      FormatCase{48000, 2, 48000, 2, AudioProcessing::kNoError},
                      FormatCase{32000, 2, 32000, 1, AudioProcessing::kNoError},
                      FormatCase{8000, 1, 8000, 1, AudioProcessing::kNoError},
                      FormatCase{44100, 1, 44100, 1, AudioProcessing::kBadSampleRateError},
                      FormatCase{16000, 1, 48000, 1, AudioProcessing::kBadSampleRateError},
                      FormatCase{0, 1, 0, 1, AudioProcessing::kBadSampleRateError},
                      FormatCase{16000, 0, 16000, 0, AudioProcessing::kBadNumberChannelsError},
                      FormatCase{16000, 9, 16000, 9, AudioProcessing::kBadNumberChannelsError},
                      FormatCase{16000, 2, 16000, 3,
                                 AudioProcessing::kBadNumberChannelsError}));

TEST(AudioProcessingImplTest, NullPointersAreRejected) {
  auto apm = MakeApm();
  std::vector<int16_t> buf(160);
  const StreamConfig c(16000, 1);
  EXPECT_EQ(apm->ProcessStream(nullptr, c, c, buf.data()), AudioProcessing::kNullPointerError);
  EXPECT_EQ(apm->ProcessStream(buf.data(), c, c, nullptr), AudioProcessing::kNullPointerError);
  const float* null_channels[] = {nullptr};
  std::vector<float> f(160);
  float* dest[] = {f.data()};
  EXPECT_EQ(apm->ProcessStream(null_channels, c, c, dest), AudioProcessing::kNullPointerError);
  EXPECT_EQ(apm->ProcessReverseStream(null_channels, c, c, dest),
            AudioProcessing::kNullPointerError);
}

TEST(AudioProcessingImplTest, NothingEnabledPassesCaptureAndRenderThrough) {
  auto apm = MakeApm();
  std::vector<int16_t> in(320), out(320);
  for (size_t i = 0; i < in.size(); ++i)
    in[i] = static_cast<int16_t>(i * 37 - 6000);
  const StreamConfig c(16000, 2);
  ASSERT_EQ(apm->ProcessStream(in.data(), c, c, out.data()), AudioProcessing::kNoError);
  EXPECT_EQ(in, out);
  std::fill(out.begin(), out.end(), 0);
  ASSERT_EQ(apm->ProcessReverseStream(in.data(), c, c, out.data()), AudioProcessing::kNoError);
  EXPECT_EQ(in, out);
  // In place.
  std::vector<int16_t> inplace = in;
  ASSERT_EQ(apm->ProcessStream(inplace.data(), c, c, inplace.data()), AudioProcessing::kNoError);
  EXPECT_EQ(in, inplace);
}

TEST(AudioProcessingImplTest, FloatCaptureThroughHighPassRemovesDc) {
  auto apm = MakeApm();
  Config c;
  c.high_pass_filter.enabled = true;
  apm->ApplyConfig(c);
  const StreamConfig sc(48000, 1);
  std::vector<float> x(480), y(480);
  const float* src[] = {x.data()};
  float* dst[] = {y.data()};
  for (int b = 0; b < 200; ++b) {
    std::fill(x.begin(), x.end(), 0.25f);
    ASSERT_EQ(apm->ProcessStream(src, sc, sc, dst), AudioProcessing::kNoError);
  }
  for (float s : y)
    EXPECT_LT(std::fabs(s), 1e-3f);
}

TEST(AudioProcessingImplTest, StreamDelayClampsAndReachesEchoControl) {
  CountingEchoControl::Counts counts;
  auto factory = std::make_unique<CountingFactory>(&counts);
  CountingFactory* f = factory.get();
  auto apm = MakeApm(std::move(factory));
  Config c;
  c.echo_canceller.enabled = true;
  apm->ApplyConfig(c);
  EXPECT_EQ(f->created, 1);
  EXPECT_TRUE(apm->echo_controller_active());
  EXPECT_FALSE(apm->mobile_echo_controller_active());

  EXPECT_EQ(apm->set_stream_delay_ms(80), AudioProcessing::kNoError);
  EXPECT_EQ(apm->stream_delay_ms(), 80);
  EXPECT_EQ(apm->set_stream_delay_ms(-5), AudioProcessing::kBadStreamParameterWarning);
  EXPECT_EQ(apm->stream_delay_ms(), 0);
  EXPECT_EQ(apm->set_stream_delay_ms(900), AudioProcessing::kBadStreamParameterWarning);
  EXPECT_EQ(apm->stream_delay_ms(), AudioProcessing::kMaxStreamDelayMs);
  apm->set_stream_delay_ms(60);

  const StreamConfig sc(16000, 1);
  std::vector<int16_t> render(160, 1000), capture(160, 1000), out(160);
  ASSERT_EQ(apm->ProcessReverseStream(render.data(), sc, sc, out.data()), 0);
  EXPECT_EQ(out, render);
  apm->set_stream_analog_level(100);
  ASSERT_EQ(apm->ProcessStream(capture.data(), sc, sc, out.data()), 0);
  EXPECT_EQ(out[10], 500);
  EXPECT_EQ(counts.render, 1);
  EXPECT_EQ(counts.capture, 1);
  EXPECT_EQ(counts.delay_ms, 60);
  EXPECT_EQ(counts.level_changes, 1);

  const AudioProcessingStats stats = apm->GetStatistics();
  ASSERT_TRUE(stats.echo_return_loss.has_value());
  EXPECT_EQ(*stats.echo_return_loss, 12.5);
  EXPECT_EQ(*stats.echo_return_loss_enhancement, 20.0);
  EXPECT_EQ(*stats.delay_ms, 60);
  EXPECT_FALSE(stats.voice_detected.has_value());

  // Mobile mode takes the pass-through branch instead of the factory's.
  c.echo_canceller.mobile_mode = true;
  apm->ApplyConfig(c);
  EXPECT_FALSE(apm->echo_controller_active());
  EXPECT_TRUE(apm->mobile_echo_controller_active());
  ASSERT_EQ(apm->ProcessStream(capture.data(), sc, sc, out.data()), 0);
  EXPECT_EQ(out, capture);
  EXPECT_FALSE(apm->GetStatistics().echo_return_loss.has_value());
}

TEST(AudioProcessingImplTest, EchoEnabledWithoutFactoryRunsWithoutCanceller) {
  auto apm = MakeApm();
  Config c;
  c.echo_canceller.enabled = true;
  apm->ApplyConfig(c);
  EXPECT_FALSE(apm->echo_controller_active());
  std::vector<int16_t> in(160, 321), out(160);
  const StreamConfig sc(16000, 1);
  ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
  EXPECT_EQ(in, out);
}

TEST(AudioProcessingImplTest, VoiceDetectionAndAdaptiveLevelsOnVoicedCapture) {
  auto apm = MakeApm();
  Config c;
  c.voice_detection.enabled = true;
  c.gain_controller2.enabled = true;
  c.gain_controller2.adaptive_digital.enabled = true;
  apm->ApplyConfig(c);
  const StreamConfig sc(16000, 1);
  std::vector<int16_t> in(160), out(160);
  for (int b = 0; b < 100; ++b) {
    std::vector<float> v = test::Voiced(130.0, 4000.0, 16000, 160, b * 160);
    for (size_t i = 0; i < 160; ++i)
      in[i] = static_cast<int16_t>(v[i]);
    ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
  }
  AudioProcessingStats stats = apm->GetStatistics();
  ASSERT_TRUE(stats.voice_detected.has_value());
  EXPECT_TRUE(*stats.voice_detected);
  AdaptiveLevels levels = apm->GetAdaptiveLevels();
  EXPECT_GT(levels.speech_probability, 0.9f);
  EXPECT_LT(levels.rms_dbfs, -10.0f);
  EXPECT_GT(levels.rms_dbfs, -30.0f);

  const std::vector<float> noise = test::WhiteNoise(2000.0, 100 * 160, 9);
  for (int b = 0; b < 100; ++b) {
    for (size_t i = 0; i < 160; ++i)
      in[i] = static_cast<int16_t>(noise[b * 160 + i]);
    ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
  }
  stats = apm->GetStatistics();
  EXPECT_FALSE(*stats.voice_detected);
  levels = apm->GetAdaptiveLevels();
  EXPECT_LT(levels.speech_probability, 0.2f);
  EXPECT_NEAR(levels.noise_dbfs, 20.0f * std::log10(2000.0f / 32768.0f), 3.0f);
}

TEST(AudioProcessingImplTest, TypingNoiseReportedForClicks) {
  auto apm = MakeApm();
  Config c;
  c.transient_suppression.enabled = true;
  apm->ApplyConfig(c);
  const StreamConfig sc(16000, 1);
  std::vector<int16_t> block(160, 0), out(160);
  for (int b = 0; b < 30; ++b) {
    for (size_t i = 0; i < 160; ++i)
      block[i] = static_cast<int16_t>(200.0 * std::sin(0.1 * (b * 160 + i)));
    ASSERT_EQ(apm->ProcessStream(block.data(), sc, sc, out.data()), 0);
  }
  EXPECT_FALSE(*apm->GetStatistics().typing_noise_detected);
  for (size_t i = 40; i < 60; ++i)
    block[i] = static_cast<int16_t>(i % 2 ? 20000 : -20000);
  ASSERT_EQ(apm->ProcessStream(block.data(), sc, sc, out.data()), 0);
  EXPECT_TRUE(*apm->GetStatistics().typing_noise_detected);
  EXPECT_LT(std::abs(out[50]), 2000);
}

TEST(AudioProcessingImplTest, FormatChangeRebuildsProcessors) {
  auto apm = MakeApm();
  Config c = FullConfig();
  c.echo_canceller.enabled = false;
  apm->ApplyConfig(c);
  std::vector<int16_t> in(960, 50), out(960);
  for (int rate : {16000, 48000, 8000, 32000}) {
    for (size_t channels : {1u, 2u}) {
      const StreamConfig sc(rate, channels);
      for (int b = 0; b < 5; ++b)
        ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
    }
  }
  EXPECT_EQ(apm->GetConfig(), c);
}

TEST(AudioProcessingImplTest, AecDumpRecordsConfigCaptureAndRender) {
  auto apm = MakeApm();
  const std::string path =
      ::testing::TempDir() + "/apm_dump_" + std::to_string(getpid()) + ".dump";
  EXPECT_FALSE(apm->CreateAndAttachAecDump("/nonexistent-dir/a.dump", -1));
  ASSERT_TRUE(apm->CreateAndAttachAecDump(path, -1));
  const StreamConfig sc(16000, 1);
  std::vector<int16_t> in(160, 77), out(160);
  apm->set_stream_delay_ms(30);
  ASSERT_EQ(apm->ProcessReverseStream(in.data(), sc, sc, out.data()), 0);
  ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
  apm->DetachAecDump();
  ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);  // not recorded

  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  std::vector<AecDumpRecord> records;
  ASSERT_TRUE(ParseAecDump(bytes, &records));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].type, AecDump::kConfig);
  EXPECT_EQ(records[1].type, AecDump::kRender);
  EXPECT_EQ(records[2].type, AecDump::kCaptureInput);
  EXPECT_EQ(records[2].stream_delay_ms, 30);
  EXPECT_EQ(records[2].samples[5], 77);
  EXPECT_EQ(records[3].type, AecDump::kCaptureOutput);
  std::remove(path.c_str());
}

TEST(AudioProcessingImplTest, RenderCaptureAndConfigurationFromThreeThreads) {
  CountingEchoControl::Counts counts;
  auto apm = MakeApm(std::make_unique<CountingFactory>(&counts));
  std::thread render([&] {
    std::vector<int16_t> in(960, 100), out(960);
    for (int b = 0; b < 300; ++b) {
      const StreamConfig sc(b % 100 < 50 ? 48000 : 16000, 2);
      ASSERT_EQ(apm->ProcessReverseStream(in.data(), sc, sc, out.data()), 0);
    }
  });
  std::thread capture([&] {
    std::vector<int16_t> in(960, 100), out(960);
    for (int b = 0; b < 300; ++b) {
      const StreamConfig sc(b % 60 < 30 ? 16000 : 32000, 1);
      apm->set_stream_delay_ms(b % 200);
      const int result = apm->ProcessStream(in.data(), sc, sc, out.data());
      ASSERT_EQ(result, 0);
      apm->GetStatistics();
    }
  });
  for (int i = 0; i < 40; ++i) {
    Config c = i % 2 ? FullConfig() : Config();
    c.echo_canceller.mobile_mode = i % 4 == 1;
    apm->ApplyConfig(c);
  }
  render.join();
  capture.join();
}

TEST(AudioProcessingBuilderTest, CreatesModuleWithConfigAndFactory) {
  CountingEchoControl::Counts counts;
  Config c;
  c.echo_canceller.enabled = true;
  c.noise_suppression.enabled = true;
  rtc::scoped_refptr<AudioProcessing> apm =
      AudioProcessingBuilder()
          .SetEchoControlFactory(std::make_unique<CountingFactory>(&counts))
          .SetConfig(c)
          .Create();
  EXPECT_EQ(apm->GetConfig(), c);
  const StreamConfig sc(16000, 1);
  std::vector<int16_t> in(160, 10), out(160);
  ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
  EXPECT_EQ(counts.capture, 1);
}

}  // namespace
}  // namespace webrtc
