#include "modules/audio_processing/agc2/adaptive/limiter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace webrtc {
namespace {

TEST(LimiterTest, LoudToneStaysUnderCeilingQuietPassesUnchanged) {
  Limiter limiter(-1.0f);
  const float ceiling = 32768.0f * std::pow(10.0f, -1.0f / 20.0f);
  std::vector<float> block(480);
  float* ch[] = {block.data()};
  for (int b = 0; b < 50; ++b) {
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = 60000.0f * std::sin(0.05f * (b * 480 + i));
    limiter.Process(ch, 1, block.size(), 48000);
    for (float s : block)
      ASSERT_LE(std::fabs(s), ceiling + 0.5f);
  }
  // Quiet input: after recovery the gain is back at one.
  for (int b = 0; b < 200; ++b) {
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = 1000.0f * std::sin(0.05f * i);
    limiter.Process(ch, 1, block.size(), 48000);
  }
  EXPECT_FLOAT_EQ(limiter.last_gain(), 1.0f);
  EXPECT_NEAR(block[100], 1000.0f * std::sin(5.0f), 1e-2f);
}

}  // namespace
}  // namespace webrtc
