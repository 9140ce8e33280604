#include "media/engine/audio_processing_options.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace cricket {
namespace {

using Config = webrtc::AudioProcessing::Config;

struct OptionCase {
  std::string name;
  std::function<void(AudioOptions*)> set;
  std::function<bool(const Config&)> holds;
};

// Every option the engine adds reaches the processing configuration.
TEST(AudioOptionsToApmConfigTest, EveryOptionTakesEffect) {
  const std::vector<OptionCase> cases = {
      {"echo_cancellation", [](AudioOptions* o) { o->echo_cancellation = true; },
       [](const Config& c) { return c.echo_canceller.enabled && !c.echo_canceller.mobile_mode; }},
      {"auto_gain_control",
       [](AudioOptions* o) {
         o->auto_gain_control = true;
         o->tx_agc_target_dbov = 6;
         o->tx_agc_digital_compression_gain = 12;
         o->tx_agc_limiter = false;
       },
       [](const Config& c) {
         return c.gain_controller1.enabled &&
                c.gain_controller1.mode == Config::GainController1::kFixedDigital &&
                c.gain_controller1.analog_level_minimum == 0 &&
                c.gain_controller1.analog_level_maximum == 255 &&
                c.gain_controller1.target_level_dbfs == 6 &&
                c.gain_controller1.compression_gain_db == 12 && !c.gain_controller1.enable_limiter;
       }},
      {"highpass_filter", [](AudioOptions* o) { o->highpass_filter = true; },
       [](const Config& c) { return c.high_pass_filter.enabled; }},
      {"residual_echo_detector", [](AudioOptions* o) { o->residual_echo_detector = true; },
       [](const Config& c) { return c.residual_echo_detector.enabled; }},
      {"noise_suppression", [](AudioOptions* o) { o->noise_suppression = true; },
       [](const Config& c) {
         return c.noise_suppression.enabled &&
                c.noise_suppression.level == Config::NoiseSuppression::kHigh;
       }},
      {"noise_suppression_level 3",
       [](AudioOptions* o) {
         o->noise_suppression = true;
         o->noise_suppression_level = 3;
       },
       [](const Config& c) { return c.noise_suppression.level == Config::NoiseSuppression::kVeryHigh; }},
      {"noise_suppression_level 0",
       [](AudioOptions* o) {
         o->noise_suppression = true;
         o->noise_suppression_level = 0;
       },
       [](const Config& c) { return c.noise_suppression.level == Config::NoiseSuppression::kLow; }},
      {"noise_suppression_level 7 ignored",
       [](AudioOptions* o) {
         o->noise_suppression = true;
         o->noise_suppression_level = 7;
       },
       [](const Config& c) { return c.noise_suppression.level == Config::NoiseSuppression::kHigh; }},
      {"noise_suppression_level -1 ignored",
       [](AudioOptions* o) {
         o->noise_suppression = true;
         o->noise_suppression_level = -1;
       },
       [](const Config& c) { return c.noise_suppression.level == Config::NoiseSuppression::kHigh; }},
      {"auto_gain_control2", [](AudioOptions* o) { o->auto_gain_control2 = true; },
       [](const Config& c) { return c.gain_controller2.enabled; }},
      {"auto_gain_control2_db 12.5", [](AudioOptions* o) { o->auto_gain_control2_db = 12.5f; },
       [](const Config& c) { return c.gain_controller2.fixed_digital.gain_db == 12.5f; }},
      {"agc2_adaptive_digital_init_gain_db 7.25",
       [](AudioOptions* o) { o->agc2_adaptive_digital_init_gain_db = 7.25f; },
       [](const Config& c) { return c.gain_controller2.adaptive_digital.initial_gain_db == 7.25f; }},
      {"agc2 adaptive digital with margin",
       [](AudioOptions* o) {
         o->auto_gain_control2_adaptive_digital = true;
         o->auto_gain_control2_adaptive_digital_margin_db = 20.0f;
       },
       [](const Config& c) {
         return c.gain_controller2.adaptive_digital.enabled &&
                c.gain_controller2.adaptive_digital.headroom_db == 20.0f;
       }},
      {"non-finite dB leaves the setting",
       [](AudioOptions* o) { o->auto_gain_control2_db = std::nanf(""); },
       [](const Config& c) { return c.gain_controller2.fixed_digital.gain_db == 0.0f; }},
      {"voice_detection", [](AudioOptions* o) { o->voice_detection = true; },
       [](const Config& c) { return c.voice_detection.enabled; }},
      {"voice_detection false beats typing detection",
       [](AudioOptions* o) {
         o->typing_detection = true;
         o->voice_detection = false;
       },
       [](const Config& c) { return !c.voice_detection.enabled; }},
      {"typing detection alone", [](AudioOptions* o) { o->typing_detection = true; },
       [](const Config& c) { return c.voice_detection.enabled; }},
      {"transient suppression always on",
       [](AudioOptions* o) { o->transient_suppression = false; },
       [](const Config& c) { return c.transient_suppression.enabled; }},
      {"omlsa",
       [](AudioOptions* o) {
         o->noise_suppression_omlsa = true;
         o->omlsa_gvalue2_path = "/tmp/gains.bin";
       },
       [](const Config& c) {
         return c.noise_suppression.noise_suppression_omlsa &&
                c.noise_suppression.noise_suppression_omlsa_path == "/tmp/gains.bin";
       }},
  };
  for (const OptionCase& c : cases) {
    AudioOptions options;
    c.set(&options);
    const Config config = AudioOptionsToApmConfig(options, Config());
    EXPECT_TRUE(c.holds(config)) << c.name;
  }
}

TEST(AudioOptionsToApmConfigTest, EmptyOptionsKeepTheCurrentConfig) {
  Config current;
  current.echo_canceller.enabled = true;
  current.echo_canceller.mobile_mode = true;
  current.noise_suppression.enabled = true;
  current.noise_suppression.level = Config::NoiseSuppression::kLow;
  current.gain_controller2.fixed_digital.gain_db = 3.0f;
  const Config out = AudioOptionsToApmConfig(AudioOptions(), current);
  EXPECT_TRUE(out.echo_canceller.enabled);
  EXPECT_TRUE(out.echo_canceller.mobile_mode);  // not asked, not changed
  EXPECT_EQ(out.noise_suppression.level, Config::NoiseSuppression::kLow);
  EXPECT_EQ(out.gain_controller2.fixed_digital.gain_db, 3.0f);
  EXPECT_TRUE(out.transient_suppression.enabled);
}

}  // namespace
}  // namespace cricket
