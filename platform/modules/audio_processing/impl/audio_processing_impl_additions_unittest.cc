// The module's choice of noise suppressor, the speech-dependent attenuator
// behind the second gain controller and the echo-canceller counters.
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/scoped_refptr.h"
#include "modules/audio_processing/impl/audio_processing_impl.h"
#include "modules/audio_processing/impl/test_signals.h"
#include "modules/audio_processing/om_lsa/lsa_test_util.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "system_wrappers/field_trial.h"

namespace webrtc {
namespace {

using Config = AudioProcessing::Config;

rtc::scoped_refptr<AudioProcessingImpl> MakeApm(std::unique_ptr<EchoControlFactory> f = nullptr) {
  return rtc::scoped_refptr<AudioProcessingImpl>(
      new rtc::RefCountedObject<AudioProcessingImpl>(std::move(f)));
}

// Collects every line and, apart, the reported ones with their tags.
class CollectingSink : public rtc::LogSink {
 public:
  CollectingSink() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~CollectingSink() override { rtc::LogMessage::RemoveLogToStream(this); }

  using rtc::LogSink::OnLogMessage;
  void OnLogMessage(const std::string& message) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(message);
  }
  void OnLogMessage(const std::string& message, rtc::LoggingSeverity, uint32_t module_flags,
                    uint32_t log_type, bool) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reported_.push_back({message, module_flags, log_type});
  }

  int CountLines(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const std::string& line : lines_)
      n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  // Reported lines containing `text` with the given tags.
  int CountReported(const std::string& text, uint32_t module_flags, uint32_t log_type) {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const Reported& r : reported_)
      n += r.message.find(text) != std::string::npos && r.module_flags == module_flags &&
                   r.log_type == log_type
               ? 1
               : 0;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    reported_.clear();
  }

 private:
  struct Reported {
    std::string message;
    uint32_t module_flags;
    uint32_t log_type;
  };
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<Reported> reported_;
};

enum class Table { kEmptyPath, kGood, kMissing, kShort };
enum class Ns { kNone, kOmLsa, kPlatform };

TEST(AudioProcessingSuppressorSelectionTest, ApplyConfigChoosesBySettingsAndTable) {
  lsa_test::ScopedTempDir dir;
  const std::string good = dir.File("good.bin");
  const std::string short_table = dir.File("short.bin");
  lsa_test::WriteUnityGainTable(good);
  lsa_test::WriteInt32File(short_table, 1000, [](size_t) { return 16384; });
  auto path_of = [&](Table t) -> std::string {
    switch (t) {
      case Table::kEmptyPath: return "";
      case Table::kGood: return good;
      case Table::kMissing: return dir.File("absent.bin");
      case Table::kShort: return short_table;
    }
    return "";
  };
  const struct {
    const char* name;
    bool enabled;
    bool omlsa;
    Table table;
    Ns expected;
    bool failure_line;
  } cases[] = {
      {"off", false, false, Table::kEmptyPath, Ns::kNone, false},
      {"off whatever omlsa says", false, true, Table::kGood, Ns::kNone, false},
      {"platform", true, false, Table::kGood, Ns::kPlatform, false},
      {"omlsa without a path", true, true, Table::kEmptyPath, Ns::kPlatform, false},
      {"omlsa", true, true, Table::kGood, Ns::kOmLsa, false},
      {"omlsa, missing table", true, true, Table::kMissing, Ns::kPlatform, true},
      {"omlsa, short table", true, true, Table::kShort, Ns::kPlatform, true},
  };
  for (const auto& c : cases) {
    auto apm = MakeApm();
    const StreamConfig sc(48000, 2);
    std::vector<int16_t> in(sc.num_samples(), 100), out(sc.num_samples());
    // Settle the format first, so that ApplyConfig is what builds the choice.
    ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
    CollectingSink sink;
    Config config;
    config.noise_suppression.enabled = c.enabled;
    config.noise_suppression.noise_suppression_omlsa = c.omlsa;
    config.noise_suppression.noise_suppression_omlsa_path = path_of(c.table);
    apm->ApplyConfig(config);
    EXPECT_EQ(c.expected == Ns::kOmLsa, apm->om_lsa_noise_suppressor_active()) << c.name;
    EXPECT_EQ(c.expected == Ns::kPlatform, apm->noise_suppressor_active()) << c.name;
    // Settings equal to the defaults change nothing and rebuild nothing.
    const bool changed = c.enabled || c.omlsa || c.table != Table::kEmptyPath;
    EXPECT_EQ(changed ? 1 : 0, sink.CountLines("mirel:omlsa enable " + std::to_string(c.omlsa)))
        << c.name;
    EXPECT_EQ(c.failure_line ? 1 : 0, sink.CountReported("mirel:omlsa enable maybe path error: 1",
                                                         rtc::kLogModuleApm, rtc::kLogTypeWebrtc))
        << c.name;
    EXPECT_EQ(1, sink.CountReported("EnableState(highpass_filter: 0", rtc::kLogModuleApm,
                                    rtc::kLogTypeWebrtc))
        << c.name;
    // Whatever was chosen processes stereo 48 kHz blocks.
    for (int b = 0; b < 6; ++b)
      ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0) << c.name;
    EXPECT_EQ(c.expected == Ns::kOmLsa, apm->om_lsa_noise_suppressor_active()) << c.name;
  }
}

TEST(AudioProcessingSuppressorSelectionTest, OnlySuppressionChangesRebuildTheSuppressor) {
  lsa_test::ScopedTempDir dir;
  const std::string a = dir.File("a.bin");
  const std::string b = dir.File("b.bin");
  lsa_test::WriteUnityGainTable(a);
  lsa_test::WriteUnityGainTable(b);
  auto apm = MakeApm();
  Config config;
  config.noise_suppression.enabled = true;
  config.noise_suppression.noise_suppression_omlsa = true;
  config.noise_suppression.noise_suppression_omlsa_path = a;
  apm->ApplyConfig(config);
  ASSERT_TRUE(apm->om_lsa_noise_suppressor_active());

  CollectingSink sink;
  config.high_pass_filter.enabled = true;
  apm->ApplyConfig(config);
  EXPECT_EQ(0, sink.CountLines("mirel:omlsa enable "));
  config.noise_suppression.noise_suppression_omlsa_path = b;
  apm->ApplyConfig(config);
  EXPECT_EQ(1, sink.CountLines("mirel:omlsa enable 1 : " + b));
  EXPECT_TRUE(apm->om_lsa_noise_suppressor_active());
  EXPECT_EQ(config, apm->GetConfig());
  // Turning omlsa off leaves the platform suppressor.
  config.noise_suppression.noise_suppression_omlsa = false;
  apm->ApplyConfig(config);
  EXPECT_FALSE(apm->om_lsa_noise_suppressor_active());
  EXPECT_TRUE(apm->noise_suppressor_active());
}

TEST(AudioProcessingSuppressorSelectionTest, UnityTableOmLsaPassesAToneDelayed) {
  lsa_test::ScopedTempDir dir;
  const std::string table = dir.File("unity.bin");
  lsa_test::WriteUnityGainTable(table);
  auto apm = MakeApm();
  Config config;
  config.noise_suppression.enabled = true;
  config.noise_suppression.noise_suppression_omlsa = true;
  config.noise_suppression.noise_suppression_omlsa_path = table;
  apm->ApplyConfig(config);
  const StreamConfig sc(16000, 1);
  const size_t blocks = 60;
  const std::vector<float> tone = test::Sine(440.0, 3000.0, 16000, blocks * 160);
  std::vector<float> output;
  std::vector<int16_t> in(160), out(160);
  for (size_t b = 0; b < blocks; ++b) {
    for (size_t i = 0; i < 160; ++i)
      in[i] = static_cast<int16_t>(tone[b * 160 + i]);
    ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
    output.insert(output.end(), out.begin(), out.end());
  }
  ASSERT_TRUE(apm->om_lsa_noise_suppressor_active());
  // Past the start-up the tone comes out whole: the suppressor sits in the
  // capture path and with unity gains changes nothing but the timing.
  EXPECT_GT(test::ToneSnrDb(output, 440.0, 16000, 20 * 160, blocks * 160), 30.0);
  EXPECT_NEAR(test::Rms(output, 20 * 160), test::Rms(tone, 20 * 160), 0.05 * test::Rms(tone));
}

TEST(AudioProcessingConfigLogTest, LogsWhatChanged) {
  auto apm = MakeApm();
  CollectingSink sink;
  Config config;
  config.echo_canceller.enabled = true;
  config.echo_canceller.mobile_mode = true;
  apm->ApplyConfig(config);
  EXPECT_EQ(1, sink.CountLines("ApplyConfig, aec_config_changed:1, agc1_config_changed:0"));
  EXPECT_EQ(1, sink.CountLines("Aec config changed: enabled(0->1), mobile_mode(0->1)"));
  EXPECT_EQ(1, sink.CountLines("### InitializeEchoController, ec_enabled:1, mobile_mode:1, "
                               "use_echo_controller:0"));
  EXPECT_EQ(1, sink.CountLines("### Create and activate AECM"));
  EXPECT_EQ(0, sink.CountLines("Agc1 config changed: "));
  sink.Clear();
  config.gain_controller1.enabled = true;
  config.gain_controller1.target_level_dbfs = 6;
  apm->ApplyConfig(config);
  EXPECT_EQ(1, sink.CountLines("ApplyConfig, aec_config_changed:0, agc1_config_changed:1"));
  EXPECT_EQ(1, sink.CountLines("Agc1 config changed: enabled(0->1), mode(1->1), "
                               "target_level_dbfs(3->6), compression_gain_db(9->9)"));
  EXPECT_EQ(1, sink.CountReported("EnableState(highpass_filter: 0, gain_controller1: 1, "
                                  "transient_suppression: 0, gain_controller2: 0, "
                                  "echo_canceller: 1, noise_suppression: 0",
                                  rtc::kLogModuleApm, rtc::kLogTypeWebrtc));
}

// Runs `signal` through two modules, the second gain controller with its
// adaptive digital controller on in both, the attenuator's trial on only in
// the first; returns the output RMS of the first over that of the second for
// the last `tail_blocks` blocks.
double AttenuatorRatio(const std::vector<float>& signal, size_t tail_blocks,
                       bool* attenuator_active, float* speech_probability) {
  rtc::ScopedFakeClock clock;
  clock.SetTime(1000000000);
  Config config;
  config.gain_controller2.enabled = true;
  config.gain_controller2.adaptive_digital.enabled = true;
  field_trial::InitFieldTrialsFromString("Zelk-AudioDn2/Enabled/");
  auto with = MakeApm();
  with->ApplyConfig(config);
  *attenuator_active = with->audio_dn2_active();
  field_trial::InitFieldTrialsFromString(nullptr);
  auto without = MakeApm();
  without->ApplyConfig(config);
  EXPECT_FALSE(without->audio_dn2_active());

  const StreamConfig sc(16000, 1);
  const size_t blocks = signal.size() / 160;
  std::vector<float> out_with, out_without;
  std::vector<int16_t> in(160), out(160);
  for (size_t b = 0; b < blocks; ++b) {
    clock.AdvanceTime(10);
    for (size_t i = 0; i < 160; ++i)
      in[i] = static_cast<int16_t>(signal[b * 160 + i]);
    EXPECT_EQ(with->ProcessStream(in.data(), sc, sc, out.data()), 0);
    out_with.insert(out_with.end(), out.begin(), out.end());
    EXPECT_EQ(without->ProcessStream(in.data(), sc, sc, out.data()), 0);
    out_without.insert(out_without.end(), out.begin(), out.end());
  }
  *speech_probability = with->GetAdaptiveLevels().speech_probability;
  const size_t begin = (blocks - tail_blocks) * 160;
  return test::Rms(out_with, begin) / std::max(1e-9, test::Rms(out_without, begin));
}

TEST(AudioProcessingAttenuatorTest, AttenuatesNoiseButNotSpeech) {
  const size_t blocks = 150;
  const struct {
    const char* name;
    std::vector<float> signal;
    bool speech;
    double min_ratio;
    double max_ratio;
  } cases[] = {
      {"noise", test::WhiteNoise(2000.0, blocks * 160, 7), false, 0.0, 0.05},
      {"voiced", test::Voiced(130.0, 4000.0, 16000, blocks * 160), true, 0.95, 1.05},
  };
  for (const auto& c : cases) {
    bool active = false;
    float probability = -1.0f;
    const double ratio = AttenuatorRatio(c.signal, 50, &active, &probability);
    EXPECT_TRUE(active) << c.name;
    // What the voice detector heard.
    if (c.speech)
      EXPECT_GT(probability, 0.9f) << c.name;
    else
      EXPECT_LT(probability, 0.2f) << c.name;
    EXPECT_GE(ratio, c.min_ratio) << c.name;
    EXPECT_LE(ratio, c.max_ratio) << c.name;
  }
}

TEST(AudioProcessingAttenuatorTest, NeedsTheTrialAndTheAdaptiveController) {
  const struct {
    const char* trials;
    bool gc2;
    bool adaptive;
    bool active;
  } cases[] = {
      {"Zelk-AudioDn2/Enabled/", true, true, true},
      {"Zelk-AudioDn2/Enabled/", true, false, false},
      {"Zelk-AudioDn2/Enabled/", false, true, false},
      {"", true, true, false},
  };
  for (const auto& c : cases) {
    field_trial::InitFieldTrialsFromString(c.trials);
    auto apm = MakeApm();
    Config config;
    config.gain_controller2.enabled = c.gc2;
    config.gain_controller2.adaptive_digital.enabled = c.adaptive;
    apm->ApplyConfig(config);
    EXPECT_EQ(c.active, apm->audio_dn2_active()) << c.trials << c.gc2 << c.adaptive;
    // Turning the controller off drops it again.
    apm->ApplyConfig(Config());
    EXPECT_FALSE(apm->audio_dn2_active());
  }
  field_trial::InitFieldTrialsFromString(nullptr);
}

// An echo canceller stand-in whose counters move with each capture block in
// a fixed pattern.
class CountingEchoControl : public EchoControl {
 public:
  void AnalyzeRender(AudioBuffer*) override {}
  void AnalyzeCapture(AudioBuffer*) override {}
  void ProcessCapture(AudioBuffer*, bool level_change) override {
    ++blocks_;
    metrics_.echo_path_gain_changes += level_change ? 3 : 0;
    metrics_.delay_changes = blocks_ / 2;
    metrics_.render_overrun_resets = blocks_ / 3;
    metrics_.capture_saturations = blocks_ / 4;
    metrics_.coarse_filter_selections = blocks_ * 2;
    metrics_.render_underruns = blocks_ / 5;
  }
  Metrics GetMetrics() const override { return metrics_; }
  void SetAudioBufferDelay(int) override {}

 private:
  int blocks_ = 0;
  Metrics metrics_;
};

class CountingFactory : public EchoControlFactory {
 public:
  std::unique_ptr<EchoControl> Create(int, size_t, size_t) override {
    return std::make_unique<CountingEchoControl>();
  }
};

struct Counters {
  int32_t gain, delay, overrun, underrun, saturation, coarse;
};

Counters Read(const AudioProcessingStats& s) {
  EXPECT_TRUE(s.gain_change_count && s.delay_nlms_change_count &&
              s.bufferflush_overrun_change_count && s.buffer_underrun_change_count &&
              s.capture_signal_saturation_count && s.use_coarse_filter_count);
  return {s.gain_change_count.value_or(-1),        s.delay_nlms_change_count.value_or(-1),
          s.bufferflush_overrun_change_count.value_or(-1),
          s.buffer_underrun_change_count.value_or(-1),
          s.capture_signal_saturation_count.value_or(-1), s.use_coarse_filter_count.value_or(-1)};
}

TEST(AudioProcessingEchoCountersTest, CountersFollowTheEchoControllerMetrics) {
  auto apm = MakeApm(std::make_unique<CountingFactory>());
  const StreamConfig sc(16000, 1);
  std::vector<int16_t> in(160, 50), out(160);
  // No canceller yet: every counter reads 0.
  Counters c = Read(apm->GetStatistics());
  EXPECT_EQ(0, c.gain + c.delay + c.overrun + c.underrun + c.saturation + c.coarse);
  ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
  c = Read(apm->GetStatistics());
  EXPECT_EQ(0, c.gain + c.delay + c.overrun + c.underrun + c.saturation + c.coarse);

  Config config;
  config.echo_canceller.enabled = true;
  apm->ApplyConfig(config);
  ASSERT_TRUE(apm->echo_controller_active());
  for (int b = 0; b < 10; ++b) {
    // The capture level moves on blocks 3 and 7.
    apm->set_stream_analog_level(b == 3 || b == 7 ? 100 + b : (b < 3 ? 255 : b < 7 ? 103 : 107));
    ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
  }
  c = Read(apm->GetStatistics());
  EXPECT_EQ(6, c.gain);
  EXPECT_EQ(5, c.delay);
  EXPECT_EQ(3, c.overrun);
  EXPECT_EQ(2, c.underrun);
  EXPECT_EQ(2, c.saturation);
  EXPECT_EQ(20, c.coarse);

  // The mobile canceller has no counters: back to 0.
  config.echo_canceller.mobile_mode = true;
  apm->ApplyConfig(config);
  ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
  c = Read(apm->GetStatistics());
  EXPECT_EQ(0, c.gain + c.delay + c.overrun + c.underrun + c.saturation + c.coarse);

  // A new canceller starts from 0 again.
  config.echo_canceller.mobile_mode = false;
  apm->ApplyConfig(config);
  ASSERT_EQ(apm->ProcessStream(in.data(), sc, sc, out.data()), 0);
  c = Read(apm->GetStatistics());
  EXPECT_EQ(0, c.gain);
  EXPECT_EQ(2, c.coarse);
}

}  // namespace
}  // namespace webrtc
