#include "modules/audio_processing/impl/high_pass_filter.h"

#include <cmath>

#include <gtest/gtest.h>

#include "modules/audio_processing/impl/test_signals.h"

namespace webrtc {
namespace {

struct Case {
  int rate;
  double frequency_hz;  // 0: DC
  double max_gain_db;   // after settling
  double min_gain_db;
};

class HighPassFilterTest : public ::testing::TestWithParam<Case> {};

TEST_P(HighPassFilterTest, Response) {
  const Case c = GetParam();
  const size_t block = static_cast<size_t>(c.rate / 100);
  const size_t blocks = 200;  // 2 s
  HighPassFilter filter(c.rate, 1);
  std::vector<float> in, out;
  for (size_t b = 0; b < blocks; ++b) {
    std::vector<float> x = c.frequency_hz == 0.0 ? std::vector<float>(block, 8000.0f)
                                                 : test::Sine(c.frequency_hz, 8000.0, c.rate,
                                                              block, b * block);
    in.insert(in.end(), x.begin(), x.end());
    filter.Process(x.data(), x.size(), 0);
    out.insert(out.end(), x.begin(), x.end());
  }
  const size_t settle = in.size() / 2;
  const double gain_db =
      20.0 * std::log10(std::max(test::Rms(out, settle), 1e-9) / test::Rms(in, settle));
  EXPECT_LE(gain_db, c.max_gain_db);
  EXPECT_GE(gain_db, c.min_gain_db);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, HighPassFilterTest,
    ::testing::Values(Case{16000, 0.0, -60.0, -400.0}, Case{48000, 0.0, -60.0, -400.0},
                      Case{16000, 50.0, -20.0, -60.0}, Case{48000, 50.0, -20.0, -60.0},
                      Case{32000, 50.0, -20.0, -60.0}, Case{8000, 50.0, -20.0, -60.0},
                      Case{16000, 1000.0, 0.2, -0.2}, Case{48000, 1000.0, 0.2, -0.2},
                      Case{16000, 300.0, 0.2, -0.5}));

TEST(HighPassFilterTestPlain, ChannelsAreIndependentAndBadChannelIgnored) {
  HighPassFilter filter(16000, 2);
  std::vector<float> a(160, 1000.0f), b(160, 0.0f);
  filter.Process(a.data(), a.size(), 0);
  filter.Process(b.data(), b.size(), 1);
  for (float s : b)
    EXPECT_EQ(s, 0.0f);
  std::vector<float> c(160, 5.0f);
  filter.Process(c.data(), c.size(), 7);  // no such channel: untouched
  EXPECT_EQ(c[0], 5.0f);
}

}  // namespace
}  // namespace webrtc
