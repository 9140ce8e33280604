#include "modules/audio_processing/om_lsa/noise_suppressor_lsa.h"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modules/audio_processing/om_lsa/lsa_framer.h"
#include "modules/audio_processing/om_lsa/lsa_gain_table.h"
#include "modules/audio_processing/om_lsa/lsa_test_util.h"

namespace webrtc {
namespace {

using lsa_test::ScopedTempDir;

// One gain table per kind for the whole suite: 2.8 MB each, written once.
class NoiseSuppressorLsaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScopedTempDir();
    lsa_test::WriteUnityGainTable(UnityPath());
    lsa_test::WriteDecreasingGainTable(DecreasingPath(), 0.1);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string UnityPath() { return dir_->File("unity.bin"); }
  static std::string DecreasingPath() { return dir_->File("decreasing.bin"); }
  static std::string TempFile(const std::string& name) { return dir_->File(name); }

  // Runs mono `input` through a fresh suppressor in 10 ms blocks.
  static std::vector<float> Run(int rate, const std::string& table, const std::vector<float>& input) {
    NoiseSuppressorLsa ns(rate, 1, table);
    EXPECT_TRUE(ns.IsOk());
    std::vector<float> out = lsa_test::RunBlocks(input, static_cast<size_t>(rate / 100),
                                                 [&](float* block, size_t n) {
                                                   float* channels[] = {block};
                                                   ns.Process(channels, 1, n);
                                                 });
    EXPECT_TRUE(ns.IsOk());
    return out;
  }

  static ScopedTempDir* dir_;
};

ScopedTempDir* NoiseSuppressorLsaTest::dir_ = nullptr;

struct RateCase {
  int rate;
  size_t frame_size;
  size_t unchanged_blocks;  // blocks that pass before processed output
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate << " Hz"; }

class NoiseSuppressorLsaRateTest : public NoiseSuppressorLsaTest,
                                   public ::testing::WithParamInterface<RateCase> {};

TEST_P(NoiseSuppressorLsaRateTest, FirstBlocksPassThenOutputIsDelayed) {
  const RateCase c = GetParam();
  const size_t block = static_cast<size_t>(c.rate / 100);
  const std::vector<float> input = lsa_test::Sum(lsa_test::WhiteNoise(block * 50, 6000, 3),
                                                 lsa_test::Tone(block * 50, 440, c.rate, 5000));
  NoiseSuppressorLsa ns(c.rate, 1, UnityPath());
  ASSERT_TRUE(ns.IsOk());
  EXPECT_EQ(c.frame_size, ns.frame_size());
  std::vector<float> out = input;
  for (size_t b = 0; b < 50; ++b) {
    float* channels[] = {out.data() + b * block};
    ns.Process(channels, 1, block);
    const bool same = std::equal(input.begin() + b * block, input.begin() + (b + 1) * block,
                                 out.begin() + b * block);
    if (b < c.unchanged_blocks) {
      EXPECT_TRUE(same) << "block " << b;
    } else if (b == c.unchanged_blocks) {
      EXPECT_FALSE(same) << "block " << b;
    }
  }
  // From then on: the input, delayed by the blocks that passed.
  const size_t delay = c.unchanged_blocks * block;
  const size_t begin = delay + c.frame_size;
  double error = 0.0;
  double signal = 0.0;
  for (size_t t = begin; t < out.size(); ++t) {
    const double d = out[t] - input[t - delay];
    error += d * d;
    signal += double(input[t - delay]) * input[t - delay];
  }
  EXPECT_LT(std::sqrt(error / signal), 0.01) << "relative error of the identity table";
}

TEST_P(NoiseSuppressorLsaRateTest, SilenceStaysSilent) {
  const RateCase c = GetParam();
  const std::vector<float> out = Run(c.rate, DecreasingPath(), std::vector<float>(c.rate * 2, 0.0f));
  for (size_t t = 0; t < out.size(); ++t)
    ASSERT_EQ(0.0f, out[t]) << t;
}

TEST_P(NoiseSuppressorLsaRateTest, FullScaleInputReconstructs) {
  const RateCase c = GetParam();
  const size_t count = static_cast<size_t>(c.rate);
  std::vector<float> input = lsa_test::Tone(count, 310, c.rate, 32000);
  // Clipped bursts beyond the 16-bit range in the warm-up.
  for (size_t t = 0; t < count / 10; ++t)
    input[t] = (t / 37) % 2 ? 40000.0f : -40000.0f;
  const std::vector<float> out = Run(c.rate, UnityPath(), input);
  const size_t delay = c.unchanged_blocks * static_cast<size_t>(c.rate / 100);
  double error = 0.0;
  double signal = 0.0;
  for (size_t t = count / 5; t < count; ++t) {
    ASSERT_TRUE(std::isfinite(out[t]));
    const double d = out[t] - input[t - delay];
    error += d * d;
    signal += double(input[t - delay]) * input[t - delay];
  }
  EXPECT_LT(std::sqrt(error / signal), 0.01);
}

// Minima tracking takes a steady tone for noise, so the tone comes in
// bursts, as speech would: 200 ms on, 400 ms off.
TEST_P(NoiseSuppressorLsaRateTest, ReducesNoiseAroundToneBursts) {
  const RateCase c = GetParam();
  const size_t rate = static_cast<size_t>(c.rate);
  const size_t period = rate * 6 / 10;
  const size_t on = rate / 5;
  const size_t count = period * 10;
  const double frequency = 1000.0;
  std::vector<float> tone = lsa_test::Tone(count, frequency, c.rate, 4000);
  for (size_t t = 0; t < count; ++t) {
    if (t % period >= on)
      tone[t] = 0.0f;
  }
  const std::vector<float> input = lsa_test::Sum(tone, lsa_test::WhiteNoise(count, 2000, 11));
  const std::vector<float> out = Run(c.rate, DecreasingPath(), input);
  const size_t delay = c.unchanged_blocks * rate / 100;

  // Tone amplitude inside the bursts and noise power between them, each
  // kept 50 ms clear of the edges, over the last eight periods.
  struct Measure {
    double amplitude = 0.0;
    double noise = 0.0;
  };
  auto measure = [&](const std::vector<float>& s, size_t shift) {
    Measure m;
    const size_t margin = rate / 20;
    size_t noise_samples = 0;
    for (size_t p = 2; p < 10; ++p) {
      const size_t base = p * period + shift;
      m.amplitude += lsa_test::FitTone(s, base + margin, base + on - margin, frequency, c.rate).amplitude / 8;
      for (size_t t = base + on + margin; t < base + period - margin && t < s.size(); ++t) {
        m.noise += double(s[t]) * s[t];
        ++noise_samples;
      }
    }
    m.noise /= static_cast<double>(noise_samples);
    return m;
  };
  const Measure in = measure(input, 0);
  const Measure outm = measure(out, delay);
  const double snr_in = 10 * std::log10(in.amplitude * in.amplitude / 2 / in.noise);
  const double snr_out = 10 * std::log10(outm.amplitude * outm.amplitude / 2 / outm.noise);
  RecordProperty("snr_gain_db", std::to_string(snr_out - snr_in));
  EXPECT_GT(snr_out - snr_in, 10.0) << "in " << snr_in << " dB, out " << snr_out << " dB";
  // The tone itself survives.
  EXPECT_GT(outm.amplitude, 0.6 * in.amplitude) << outm.amplitude << " of " << in.amplitude;
}

INSTANTIATE_TEST_SUITE_P(Rates, NoiseSuppressorLsaRateTest,
                         ::testing::Values(RateCase{16000, 256, 3}, RateCase{48000, 1024, 4}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return std::to_string(info.param.rate);
                         });

TEST_F(NoiseSuppressorLsaTest, FrameSizeFollowsRate) {
  const struct {
    int rate;
    size_t n;
  } cases[] = {{8000, 256}, {16000, 256}, {22050, 256}, {22999, 256},
               {23000, 1024}, {32000, 1024}, {44100, 1024}, {48000, 1024}};
  for (const auto& c : cases)
    EXPECT_EQ(c.n, NoiseSuppressorLsa(c.rate, 1, UnityPath()).frame_size()) << c.rate;
}

TEST_F(NoiseSuppressorLsaTest, SeveralChannelsAdvanceOneStateAndShareItsOutput) {
  const int rate = 16000;
  const size_t block = 160;
  const size_t blocks = 100;
  const std::vector<float> left = lsa_test::Sum(lsa_test::WhiteNoise(block * blocks, 3000, 1),
                                                lsa_test::Tone(block * blocks, 700, rate, 3000));
  const std::vector<float> right = lsa_test::WhiteNoise(block * blocks, 5000, 2);
  const std::vector<float> mono = Run(rate, DecreasingPath(), left);

  NoiseSuppressorLsa ns(rate, 3, DecreasingPath());
  ASSERT_TRUE(ns.IsOk());
  std::vector<float> l = left, r = right, third = right;
  for (size_t b = 0; b < blocks; ++b) {
    float* channels[] = {l.data() + b * block, r.data() + b * block, third.data() + b * block};
    ns.Process(channels, 3, block);
  }
  // The first blocks pass untouched on every channel.
  EXPECT_TRUE(std::equal(right.begin(), right.begin() + 3 * block, r.begin()));
  for (size_t t = 3 * block; t < l.size(); ++t) {
    ASSERT_EQ(mono[t], l[t]) << t;
    ASSERT_EQ(l[t], r[t]) << t;
    ASSERT_EQ(l[t], third[t]) << t;
  }
}

TEST_F(NoiseSuppressorLsaTest, UnusableTablesAreRefusedAndAudioPasses) {
  const std::string short_path = TempFile("short.bin");
  lsa_test::WriteInt32File(short_path, lsa::kGainTableValues - 1, [](size_t) { return 16384; });
  const struct {
    const char* name;
    std::string path;
    int status;
    const char* printed;
  } cases[] = {
      {"missing", TempFile("absent.bin"), lsa::kGainFileOpenError, "open out file err4! "},
      {"short", short_path, lsa::kGainFileTooShort, ""},
      {"empty path", "", lsa::kGainFileOpenError, "open out file err4! "},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    NoiseSuppressorLsa ns(16000, 1, c.path);
    EXPECT_EQ(c.printed, ::testing::internal::GetCapturedStdout()) << c.name;
    EXPECT_FALSE(ns.IsOk()) << c.name;
    EXPECT_EQ(c.status, ns.status()) << c.name;
    const std::vector<float> input = lsa_test::WhiteNoise(1600, 1000, 4);
    std::vector<float> out = input;
    for (size_t b = 0; b < 10; ++b) {
      float* channels[] = {out.data() + b * 160};
      ns.Process(channels, 1, 160);
    }
    EXPECT_EQ(input, out) << c.name;
  }
}

// A table of extreme gains must not overflow anything (the sanitizers
// watch): products saturate.
TEST_F(NoiseSuppressorLsaTest, ExtremeGainTableStaysDefined) {
  const std::string path = TempFile("extreme.bin");
  lsa_test::WriteInt32File(path, lsa::kGainTableValues, [](size_t i) {
    return i % 3 == 0 ? INT32_MAX : (i % 3 == 1 ? INT32_MIN : 0);
  });
  for (int rate : {16000, 48000}) {
    std::vector<float> input = lsa_test::Sum(lsa_test::WhiteNoise(rate, 32767, 9),
                                             lsa_test::Tone(rate, 50, rate, 20000));
    NoiseSuppressorLsa ns(rate, 1, path);
    ASSERT_TRUE(ns.IsOk());
    const size_t block = static_cast<size_t>(rate / 100);
    for (size_t b = 0; b + block <= input.size(); b += block) {
      float* channels[] = {input.data() + b};
      ns.Process(channels, 1, block);
    }
    EXPECT_TRUE(ns.IsOk());
    for (float v : input)
      ASSERT_TRUE(std::isfinite(v));
  }
}

TEST_F(NoiseSuppressorLsaTest, OverlongBlocksPassUnchanged) {
  NoiseSuppressorLsa ns(48000, 1, UnityPath());
  const std::vector<float> input = lsa_test::WhiteNoise(NoiseSuppressorLsa::kMaxBlockFrames + 1, 1000, 5);
  std::vector<float> out = input;
  float* channels[] = {out.data()};
  ns.Process(channels, 1, out.size());
  EXPECT_EQ(input, out);
  EXPECT_TRUE(ns.IsOk());
  ns.Process(nullptr, 1, 160);  // ignored
  EXPECT_TRUE(ns.IsOk());
}

TEST(LsaFramerTest, OutputComesInFramePairs) {
  const struct {
    size_t n;
    size_t block;
    std::vector<int> first_counts;
  } cases[] = {
      {256, 160, {0, 0, 256, 256, 0, 256, 0, 256, 256}},
      {1024, 480, {0, 0, 0, 1024, 0, 1024, 0, 1024}},
      {256, 1000, {768, 1024, 1024}},
  };
  for (const auto& c : cases) {
    lsa::LsaFramer framer(c.n, 1, std::vector<int32_t>(lsa::kGainTableValues, 16384));
    std::vector<float> in(c.block, 100.0f);
    std::vector<float> out(framer.max_output());
    size_t total_in = 0, total_out = 0;
    for (size_t i = 0; i < 40; ++i) {
      const int count = framer.Process(in.data(), c.block, out.data());
      ASSERT_GE(count, 0);
      ASSERT_EQ(0, count % static_cast<int>(c.n)) << "whole frame pairs only";
      if (i < c.first_counts.size()) {
        EXPECT_EQ(c.first_counts[i], count) << "n=" << c.n << " call " << i;
      }
      total_in += c.block;
      total_out += static_cast<size_t>(count);
      ASSERT_LT(total_in - total_out, c.n + c.n / 2) << "pending stays under a frame pair";
    }
  }
}

TEST(LsaFramerTest, BadArgumentsAreRefused) {
  lsa::LsaFramer framer(256, 1, std::vector<int32_t>(lsa::kGainTableValues, 16384));
  std::vector<float> buffer(framer.max_output() + lsa::LsaFramer::kMaxBlock + 1);
  EXPECT_EQ(lsa::kFramerNullInput, framer.Process(nullptr, 160, buffer.data()));
  EXPECT_EQ(lsa::kFramerNullOutput, framer.Process(buffer.data(), 160, nullptr));
  EXPECT_EQ(lsa::kFramerBlockTooLarge,
            framer.Process(buffer.data(), lsa::LsaFramer::kMaxBlock + 1, buffer.data()));
  EXPECT_EQ(0, framer.Process(buffer.data(), 160, buffer.data()));
}

TEST(LsaFramerTest, TwoChannelModeAveragesAndDuplicates) {
  lsa::LsaFramer framer(256, 2, std::vector<int32_t>(lsa::kGainTableValues, 16384));
  std::vector<float> in(2 * 2000);
  for (size_t i = 0; i < 2000; ++i) {
    in[2 * i] = 3001.0f;
    in[2 * i + 1] = -1000.0f;
  }
  std::vector<float> out(2 * framer.max_output());
  const int count = framer.Process(in.data(), 2000, out.data());
  ASSERT_GT(count, 0);
  ASSERT_EQ(0, count % 2);
  for (int i = 0; i < count; i += 2)
    ASSERT_EQ(out[i], out[i + 1]);
  // Past the first hop the constant 1000 ((3001 - 1000) >> 1) is rebuilt.
  EXPECT_NEAR(1000.0f, out[2 * 600], 15.0f);
}

}  // namespace
}  // namespace webrtc
