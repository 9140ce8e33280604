#include "media/base/audio_options.h"

#include <gtest/gtest.h>

namespace cricket {
namespace {

TEST(AudioOptionsTest, EmptyOptionsPrintEmptyBraces) {
  EXPECT_EQ("AudioOptions {}", AudioOptions().ToString());
}

TEST(AudioOptionsTest, OnlyAgc2PrintsOnlyAgc2) {
  AudioOptions options;
  options.auto_gain_control2 = true;
  EXPECT_EQ("AudioOptions {agc2: true, }", options.ToString());
  options.auto_gain_control2 = false;
  EXPECT_EQ("AudioOptions {agc2: false, }", options.ToString());
}

TEST(AudioOptionsTest, Agc2ComesAfterTheNetworkAdaptorAndOtherAdditionsAreHidden) {
  AudioOptions options;
  options.echo_cancellation = true;
  options.noise_suppression = false;
  options.audio_jitter_buffer_max_packets = 50;
  options.tx_agc_target_dbov = 3;
  options.audio_network_adaptor = true;
  options.auto_gain_control2 = true;
  options.transient_suppression = true;
  options.noise_suppression_level = 3;
  options.auto_gain_control2_db = 6.5f;
  options.agc2_adaptive_digital_init_gain_db = 20.0f;
  options.voice_detection = true;
  options.noise_suppression_omlsa = true;
  options.omlsa_gvalue2_path = "/data/g.bin";
  EXPECT_EQ(
      "AudioOptions {aec: true, ns: false, audio_jitter_buffer_max_packets: 50, "
      "tx_agc_target_dbov: 3, audio_network_adaptor: true, agc2: true, }",
      options.ToString());
}

TEST(AudioOptionsTest, SetAllCopiesOnlyWhatIsSet) {
  AudioOptions base;
  base.echo_cancellation = true;
  base.noise_suppression_level = 1;
  base.omlsa_gvalue2_path = "/old";
  base.auto_gain_control2_db = 3.0f;

  AudioOptions change;
  change.noise_suppression_level = 3;
  change.auto_gain_control2 = true;
  change.auto_gain_control2_adaptive_digital = true;
  change.auto_gain_control2_adaptive_digital_margin_db = 20.0f;
  change.agc2_adaptive_digital_init_gain_db = 12.5f;
  change.voice_detection = false;
  change.noise_suppression_omlsa = true;
  change.omlsa_gvalue2_path = "/new";
  change.transient_suppression = false;
  base.SetAll(change);

  EXPECT_EQ(true, base.echo_cancellation);  // kept
  EXPECT_EQ(3.0f, base.auto_gain_control2_db.value_or(0));  // kept
  EXPECT_EQ(3, base.noise_suppression_level);
  EXPECT_EQ(true, base.auto_gain_control2);
  EXPECT_EQ(true, base.auto_gain_control2_adaptive_digital);
  EXPECT_EQ(20.0f, base.auto_gain_control2_adaptive_digital_margin_db.value_or(0));
  EXPECT_EQ(12.5f, base.agc2_adaptive_digital_init_gain_db.value_or(0));
  EXPECT_EQ(false, base.voice_detection);
  EXPECT_EQ(true, base.noise_suppression_omlsa);
  EXPECT_EQ("/new", base.omlsa_gvalue2_path.value_or(""));
  EXPECT_EQ(false, base.transient_suppression);

  AudioOptions copy;
  copy.SetAll(base);
  EXPECT_EQ(base, copy);
  copy.omlsa_gvalue2_path = "/other";
  EXPECT_NE(base, copy);
}

TEST(AudioOptionsTest, EveryAddedFieldTakesPartInEquality) {
  using Setter = void (*)(AudioOptions*);
  const Setter setters[] = {
      [](AudioOptions* o) { o->transient_suppression = true; },
      [](AudioOptions* o) { o->noise_suppression_level = 2; },
      [](AudioOptions* o) { o->auto_gain_control2 = true; },
      [](AudioOptions* o) { o->auto_gain_control2_db = 1.0f; },
      [](AudioOptions* o) { o->auto_gain_control2_adaptive_digital = true; },
      [](AudioOptions* o) { o->auto_gain_control2_adaptive_digital_margin_db = 20.0f; },
      [](AudioOptions* o) { o->agc2_adaptive_digital_init_gain_db = 2.0f; },
      [](AudioOptions* o) { o->voice_detection = true; },
      [](AudioOptions* o) { o->noise_suppression_omlsa = true; },
      [](AudioOptions* o) { o->omlsa_gvalue2_path = "x"; },
  };
  for (Setter set : setters) {
    AudioOptions a, b;
    set(&a);
    EXPECT_NE(a, b);
    b.SetAll(a);
    EXPECT_EQ(a, b);
  }
}

}  // namespace
}  // namespace cricket
