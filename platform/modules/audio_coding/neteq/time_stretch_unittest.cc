#include "modules/audio_coding/neteq/time_stretch.h"

#include <gtest/gtest.h>

#include <random>

#include "modules/audio_coding/neteq/expand.h"
#include "modules/audio_coding/neteq/neteq_test_util.h"

namespace webrtc {
namespace {

using neteq_test::PeakFrequency;
using neteq_test::Rms;
using neteq_test::Tone;

constexpr int kRate = 48000;

TEST(TimeStretchTest, AccelerateAndPreemptiveExpandKeepThePitch) {
  const TimeStretch stretch(kRate, 1);
  for (double freq : {200.0, 440.0, 1000.0}) {
    for (bool accelerate : {true, false}) {
      std::vector<int16_t> audio = Tone(kRate / 10, freq, 8000, kRate);  // 100 ms
      const size_t before = audio.size();
      const size_t changed = accelerate ? stretch.Accelerate(&audio, 480, false)
                                        : stretch.PreemptiveExpand(&audio, 480);
      EXPECT_GT(changed, 0u) << freq;
      EXPECT_LE(changed, static_cast<size_t>(kRate * 15 / 1000)) << freq;
      EXPECT_EQ(accelerate ? before - changed : before + changed, audio.size()) << freq;
      EXPECT_NEAR(freq, PeakFrequency(audio, 0, audio.size(), kRate), 10.0) << freq;
      EXPECT_NEAR(8000 / std::sqrt(2.0), Rms(audio, 0, audio.size()), 400) << freq;
    }
  }
}

TEST(TimeStretchTest, FastAccelerateRemovesMore) {
  const TimeStretch stretch(kRate, 1);
  std::vector<int16_t> a = Tone(kRate / 5, 440, 8000, kRate);
  std::vector<int16_t> b = a;
  const size_t slow = stretch.Accelerate(&a, 0, false);
  const size_t fast = stretch.Accelerate(&b, 0, true);
  EXPECT_GT(fast, slow);
  EXPECT_NEAR(440, PeakFrequency(b, 0, b.size(), kRate), 10.0);
}

TEST(TimeStretchTest, LoudNoiseAndShortInputAreLeftAlone) {
  const TimeStretch stretch(kRate, 1);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> dist(-10000, 10000);
  std::vector<int16_t> noise(kRate / 10);
  for (auto& v : noise) v = static_cast<int16_t>(dist(rng));
  std::vector<int16_t> copy = noise;
  EXPECT_EQ(0u, stretch.Accelerate(&copy, 0, false));
  EXPECT_EQ(noise, copy);
  std::vector<int16_t> shorter = Tone(stretch.MinInputSamples() - 1, 440, 8000, kRate);
  EXPECT_EQ(0u, stretch.PreemptiveExpand(&shorter, 0));
  EXPECT_EQ(0u, stretch.Accelerate(nullptr, 0, false));
}

TEST(TimeStretchTest, StereoKeepsChannelsApart) {
  const TimeStretch stretch(kRate, 2);
  const std::vector<int16_t> left = Tone(kRate / 10, 300, 8000, kRate);
  std::vector<int16_t> audio;
  for (int16_t v : left) {
    audio.push_back(v);
    audio.push_back(static_cast<int16_t>(-v));
  }
  const size_t removed = stretch.Accelerate(&audio, 0, false);
  ASSERT_GT(removed, 0u);
  ASSERT_EQ(2 * (left.size() - removed), audio.size());
  for (size_t i = 0; i < audio.size(); i += 2) ASSERT_EQ(audio[i], -audio[i + 1]) << i;
}

TEST(ExpandTest, ContinuesThePeriodAndFadesOut) {
  Expand expand(kRate, 1);
  const std::vector<int16_t> history = Tone(kRate / 10, 440, 8000, kRate);
  std::vector<int16_t> out;
  expand.Generate(history, kRate / 50, &out);  // 20 ms
  ASSERT_EQ(static_cast<size_t>(kRate / 50), out.size());
  EXPECT_NEAR(440, PeakFrequency(out, 0, out.size(), kRate), 15.0);
  // The first sample continues the history smoothly.
  const std::vector<int16_t> truth = Tone(1, 440, 8000, kRate, history.size());
  EXPECT_NEAR(truth[0], out[0], 800);
  for (int i = 0; i < 30; ++i) expand.Generate(history, kRate / 100, &out);
  EXPECT_LT(Rms(out, out.size() - kRate / 100, out.size()), 10.0);
  EXPECT_TRUE(expand.active());
  expand.Reset();
  EXPECT_FALSE(expand.active());
}

}  // namespace
}  // namespace webrtc
