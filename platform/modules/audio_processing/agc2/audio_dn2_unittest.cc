#include "modules/audio_processing/agc2/audio_dn2.h"

#include <vector>

#include "gtest/gtest.h"
#include "rtc_base/fake_clock.h"
#include "system_wrappers/field_trial.h"

namespace webrtc {
namespace {

constexpr size_t kFrames = 160;

struct Sequence {
  const char* name;
  std::vector<std::pair<float, int>> probabilities;  // (probability, blocks)
  std::vector<float> expected_gains;  // after each block, checked as far as given
};

std::vector<float> Flatten(const Sequence& s) {
  std::vector<float> out;
  for (const auto& [p, count] : s.probabilities)
    out.insert(out.end(), static_cast<size_t>(count), p);
  return out;
}

std::vector<float> Falling(int blocks) {
  std::vector<float> gains;
  float g = 1.0f;
  for (int i = 0; i < blocks; ++i) {
    g = std::max(0.01f, g * 0.8f);
    gains.push_back(g);
  }
  return gains;
}

std::vector<float> Join(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(AudioDn2Test, GainFollowsSpeechProbability) {
  const Sequence cases[] = {
      {"steady speech", {{0.9f, 30}}, std::vector<float>(30, 1.0f)},
      {"speech stops", {{0.9f, 5}, {0.0f, 25}},
       Join(std::vector<float>(5, 1.0f), Falling(25))},
      {"speech resumes", {{0.0f, 30}, {0.9f, 6}},
       Join(Falling(30), {0.2f, 0.5f, 0.8f, 1.0f, 1.0f, 1.0f})},
      {"never loud enough", {{0.1f, 10}}, Falling(10)},
      {"flat middle is no speech", {{0.5f, 10}}, Falling(10)},
      {"flat high is speech", {{0.7f, 10}}, std::vector<float>(10, 1.0f)},
      // Mean 0.167, rising: speech after the two quiet blocks.
      {"rising from quiet", {{0.0f, 2}, {0.5f, 1}}, {0.8f, 0.64f, 0.8f}},
      // Mean 0.3 but falling: no speech.
      {"falling", {{0.9f, 1}, {0.0f, 2}}, {1.0f, 0.8f, 0.64f}},
  };
  for (const Sequence& c : cases) {
    rtc::ScopedFakeClock clock;
    AudioDn2 dn2;
    const std::vector<float> probabilities = Flatten(c);
    for (size_t i = 0; i < probabilities.size(); ++i) {
      clock.AdvanceTime(10);
      dn2.Analyze({-30.0f, probabilities[i], -60.0f});
      std::vector<float> block(kFrames, 1000.0f);
      float* channels[] = {block.data()};
      dn2.Apply(channels, 1, kFrames);
      if (i < c.expected_gains.size()) {
        EXPECT_NEAR(c.expected_gains[i], dn2.gain(), 1e-5) << c.name << " block " << i;
      }
      if (dn2.gain() >= 1.0f) {
        EXPECT_EQ(std::vector<float>(kFrames, 1000.0f), block) << c.name << " block " << i;
      }
    }
  }
}

TEST(AudioDn2Test, ReachesFloorInTwentyOneBlocks) {
  rtc::ScopedFakeClock clock;
  AudioDn2 dn2;
  for (int i = 0; i < 3; ++i) {
    clock.AdvanceTime(10);
    dn2.Analyze({0, 0.9f, 0});
    dn2.Apply(nullptr, 0, 0);
  }
  int blocks = 0;
  while (dn2.gain() > 0.01f && blocks < 100) {
    clock.AdvanceTime(10);
    dn2.Analyze({0, 0.0f, 0});
    dn2.Apply(nullptr, 0, 0);
    ++blocks;
  }
  EXPECT_EQ(21, blocks);
  EXPECT_FLOAT_EQ(0.01f, dn2.gain());
}

TEST(AudioDn2Test, HalvesOfTheBlockGetTheirGains) {
  rtc::ScopedFakeClock clock;
  AudioDn2 dn2;
  const size_t n = 10;
  // First quiet block: gain 0.8, the second half heads to 0.72.
  clock.AdvanceTime(10);
  dn2.Analyze({0, 0.0f, 0});
  std::vector<float> left(n, 100.0f), right(n, -50.0f);
  float* channels[] = {left.data(), right.data()};
  dn2.Apply(channels, 2, n);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_FLOAT_EQ(i < n / 2 ? 80.0f : 72.0f, left[i]) << i;
    EXPECT_FLOAT_EQ(i < n / 2 ? -40.0f : -36.0f, right[i]) << i;
  }
  // Speech after a long quiet: 0.2, the second half heads to 0.22.
  for (int i = 0; i < 30; ++i) {
    clock.AdvanceTime(10);
    dn2.Analyze({0, 0.0f, 0});
    dn2.Apply(nullptr, 0, 0);
  }
  clock.AdvanceTime(10);
  dn2.Analyze({0, 0.9f, 0});
  std::vector<float> block(n, 100.0f);
  float* one[] = {block.data()};
  dn2.Apply(one, 1, n);
  EXPECT_FLOAT_EQ(20.0f, block[0]);
  EXPECT_FLOAT_EQ(22.0f, block[n - 1]);
}

TEST(AudioDn2Test, TrendNeedsTimeToPass) {
  rtc::ScopedFakeClock clock;
  AudioDn2 dn2;
  // All points at one instant: no fit, slope 0, so a mean of 0.3 is no speech.
  dn2.Analyze({0, 0.0f, 0});
  dn2.Analyze({0, 0.3f, 0});
  dn2.Analyze({0, 0.6f, 0});
  EXPECT_EQ(0.0f, dn2.slope());
  EXPECT_NEAR(0.3f, dn2.mean_probability(), 1e-6);
  dn2.Apply(nullptr, 0, 0);
  EXPECT_FLOAT_EQ(0.8f, dn2.gain());
  // Time passes: the line rises by 0.3 per 10 ms.
  clock.AdvanceTime(10);
  dn2.Analyze({0, 0.9f, 0});
  EXPECT_GT(dn2.slope(), 0.0f);
}

TEST(AudioDn2Test, WantedOnlyWithBothControllersAndTheTrial) {
  const struct {
    const char* trials;
    bool gc2;
    bool adaptive;
    bool wanted;
  } cases[] = {
      {"Zelk-AudioDn2/Enabled/", true, true, true},
      {"Zelk-AudioDn2/Enabled/", false, true, false},
      {"Zelk-AudioDn2/Enabled/", true, false, false},
      {"Zelk-AudioDn2/Disabled/", true, true, false},
      {"", true, true, false},
      {"Other/Enabled/", true, true, false},
  };
  for (const auto& c : cases) {
    field_trial::InitFieldTrialsFromString(c.trials);
    EXPECT_EQ(c.wanted, AudioDn2Wanted(c.gc2, c.adaptive)) << c.trials << c.gc2 << c.adaptive;
  }
  field_trial::InitFieldTrialsFromString(nullptr);
}

}  // namespace
}  // namespace webrtc
