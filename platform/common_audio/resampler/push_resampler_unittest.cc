#include "common_audio/resampler/include/push_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace webrtc {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Interleaved 10 ms blocks of a tone; channel c at freq * (c + 1).
std::vector<int16_t> ToneBlock(int rate, size_t channels, double freq, int block_index) {
  const size_t frames = static_cast<size_t>(rate / 100);
  std::vector<int16_t> out(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(block_index * frames + i) / rate;
    for (size_t c = 0; c < channels; ++c) {
      out[i * channels + c] =
          static_cast<int16_t>(std::lround(10000 * std::sin(2 * kPi * freq * (c + 1) * t)));
    }
  }
  return out;
}

double Goertzel(const std::vector<int16_t>& s, size_t channels, size_t channel, int rate,
                double freq, size_t begin) {
  const double coeff = 2 * std::cos(2 * kPi * freq / rate);
  double s1 = 0, s2 = 0;
  const size_t frames = s.size() / channels;
  for (size_t i = begin; i < frames; ++i) {
    const double s0 = s[i * channels + channel] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = static_cast<double>(frames - begin);
  return std::sqrt(s1 * s1 + s2 * s2 - coeff * s1 * s2) * 2 / n;  // amplitude
}

struct RateCase {
  int src;
  int dst;
  size_t channels;
};

TEST(PushResamplerTest, ToneKeepsFrequencyLevelAndContinuity) {
  const RateCase cases[] = {
      {48000, 16000, 1}, {16000, 48000, 1}, {44100, 48000, 2},
      {48000, 44100, 2}, {8000, 32000, 1},  {32000, 32000, 2},
  };
  const double kFreq = 600;
  for (const auto& c : cases) {
    PushResampler<int16_t> resampler;
    ASSERT_EQ(0, resampler.InitializeIfNeeded(c.src, c.dst, c.channels));
    std::vector<int16_t> out;
    std::vector<int16_t> block(static_cast<size_t>(c.dst / 100) * c.channels);
    for (int b = 0; b < 50; ++b) {
      const auto in = ToneBlock(c.src, c.channels, kFreq, b);
      ASSERT_EQ(static_cast<int>(block.size()),
                resampler.Resample(in.data(), in.size(), block.data(), block.size()));
      out.insert(out.end(), block.begin(), block.end());
    }
    const size_t settle = static_cast<size_t>(c.dst / 50);  // 20 ms
    for (size_t ch = 0; ch < c.channels; ++ch) {
      const double f = kFreq * (ch + 1);
      EXPECT_NEAR(10000, Goertzel(out, c.channels, ch, c.dst, f, settle), 200)
          << c.src << "->" << c.dst << " ch " << ch;
      // No gaps or jumps at block edges: steps stay within the tone's slope.
      const double max_step = 10000 * 2 * kPi * f / c.dst * 1.2 + 2;
      for (size_t i = settle + 1; i < out.size() / c.channels; ++i) {
        ASSERT_LE(std::abs(out[i * c.channels + ch] - out[(i - 1) * c.channels + ch]), max_step)
            << c.src << "->" << c.dst << " at " << i;
      }
    }
  }
}

TEST(PushResamplerTest, FloatSamplesWork) {
  PushResampler<float> resampler;
  ASSERT_EQ(0, resampler.InitializeIfNeeded(48000, 16000, 1));
  std::vector<float> in(480, 1000.0f), out(160);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(160, resampler.Resample(in.data(), in.size(), out.data(), out.size()));
  }
  EXPECT_NEAR(1000.0f, out[100], 5.0f);  // DC passes
}

TEST(PushResamplerTest, BadArgumentsAreRefused) {
  PushResampler<int16_t> resampler;
  std::vector<int16_t> in(480), out(480);
  EXPECT_EQ(-1, resampler.Resample(in.data(), in.size(), out.data(), out.size()));  // not set up
  EXPECT_EQ(-1, resampler.InitializeIfNeeded(0, 48000, 1));
  EXPECT_EQ(-1, resampler.InitializeIfNeeded(48000, 44101, 1));
  EXPECT_EQ(-1, resampler.InitializeIfNeeded(48000, 16000, 0));
  EXPECT_EQ(-1, resampler.InitializeIfNeeded(48000, 16000, 9));
  ASSERT_EQ(0, resampler.InitializeIfNeeded(48000, 16000, 1));
  EXPECT_EQ(-1, resampler.Resample(in.data(), 479, out.data(), out.size()));  // not 10 ms
  EXPECT_EQ(-1, resampler.Resample(in.data(), 480, out.data(), 159));         // no room
  EXPECT_EQ(-1, resampler.Resample(nullptr, 480, out.data(), out.size()));
  EXPECT_EQ(160, resampler.Resample(in.data(), 480, out.data(), out.size()));
}

TEST(PushResamplerTest, ReinitialisingWithSameRatesKeepsState) {
  PushResampler<int16_t> a, b;
  ASSERT_EQ(0, a.InitializeIfNeeded(48000, 16000, 1));
  ASSERT_EQ(0, b.InitializeIfNeeded(48000, 16000, 1));
  std::vector<int16_t> out_a(160), out_b(160);
  for (int blk = 0; blk < 5; ++blk) {
    const auto in = ToneBlock(48000, 1, 1000, blk);
    ASSERT_EQ(0, a.InitializeIfNeeded(48000, 16000, 1));  // no reset
    a.Resample(in.data(), in.size(), out_a.data(), out_a.size());
    b.Resample(in.data(), in.size(), out_b.data(), out_b.size());
    ASSERT_EQ(out_a, out_b) << blk;
  }
}

}  // namespace
}  // namespace webrtc
