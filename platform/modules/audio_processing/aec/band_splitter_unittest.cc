#include "modules/audio_processing/aec/band_splitter.h"

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modules/audio_processing/aec/aec_common.h"

namespace webrtc {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kLatency = 2 * kAecBlockSize;

// Tones below 3 kHz (every rate carries them) and, where the rate allows,
// noise-like content up to the top.
std::vector<float> TestSignal(int rate, size_t n) {
  std::vector<float> x(n);
  uint32_t s = 7;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = 3000.0 * std::sin(2 * kPi * 440.0 * t) + 2000.0 * std::sin(2 * kPi * 2500.0 * t);
    if (rate > 16000) {
      s = s * 1664525u + 1013904223u;
      v += (static_cast<double>(s >> 8) / (1u << 24) - 0.5) * 4000.0;
    }
    x[i] = static_cast<float>(v);
  }
  return x;
}

// Splits, holds the band back by the block path's latency untouched, and
// synthesizes with `high_gain`.
std::vector<float> RoundTrip(BandSplitter* splitter, const std::vector<float>& in,
                             float high_gain) {
  const size_t frame = splitter->full_frame_size();
  std::vector<float> out(in.size(), 0.0f);
  std::deque<float> held(kLatency, 0.0f);
  std::vector<float> band(kAecBandFrameSize), delayed(kAecBandFrameSize);
  for (size_t start = 0; start + frame <= in.size(); start += frame) {
    splitter->Analyze(in.data() + start, band.data());
    held.insert(held.end(), band.begin(), band.end());
    for (size_t i = 0; i < kAecBandFrameSize; ++i) {
      delayed[i] = held.front();
      held.pop_front();
    }
    splitter->Synthesize(delayed.data(), high_gain, out.data() + start);
  }
  return out;
}

struct RateCase {
  int rate;
  double max_error_db;  // error energy relative to the signal's
};

class BandSplitterTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(BandSplitterTest, UntouchedBandReconstructsDelayedInput) {
  const int rate = GetParam().rate;
  BandSplitter splitter(rate, kLatency);
  const size_t n = static_cast<size_t>(rate);  // 1 s
  const std::vector<float> in = TestSignal(rate, n);
  const std::vector<float> out = RoundTrip(&splitter, in, 1.0f);
  const size_t d = splitter.delay();
  double signal = 0.0, error = 0.0;
  for (size_t i = n / 4; i < n; ++i) {
    signal += static_cast<double>(in[i - d]) * in[i - d];
    const double e = out[i] - in[i - d];
    error += e * e;
  }
  EXPECT_LT(10.0 * std::log10(error / signal), GetParam().max_error_db);
}

INSTANTIATE_TEST_SUITE_P(Rates, BandSplitterTest,
                         ::testing::Values(RateCase{8000, -30.0}, RateCase{16000, -120.0},
                                           RateCase{32000, -80.0}, RateCase{48000, -80.0}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return std::to_string(info.param.rate) + "Hz";
                         });

// With the upper gain at 0 the band alone comes out: content below 7 kHz
// unchanged (in phase: none of it leaks through the residual path), content
// above 8 kHz gone.
TEST(BandSplitterTest, ZeroHighGainKeepsTheBandAndRemovesAbove8kHz) {
  for (int rate : {32000, 48000}) {
    const size_t n = static_cast<size_t>(rate);
    std::vector<float> low(n), high(n);
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      low[i] = static_cast<float>(4000.0 * std::sin(2 * kPi * 1000.0 * t) +
                                  3000.0 * std::sin(2 * kPi * 6000.0 * t));
      high[i] = static_cast<float>(5000.0 * std::sin(2 * kPi * 12000.0 * t));
    }
    BandSplitter a(rate, kLatency);
    const std::vector<float> low_out = RoundTrip(&a, low, 0.0f);
    BandSplitter b(rate, kLatency);
    const std::vector<float> high_out = RoundTrip(&b, high, 0.0f);
    const size_t d = a.delay();
    double signal = 0.0, error = 0.0, high_in = 0.0, high_left = 0.0;
    for (size_t i = n / 2; i < n; ++i) {
      signal += static_cast<double>(low[i - d]) * low[i - d];
      error += (low_out[i] - low[i - d]) * (low_out[i] - low[i - d]);
      high_in += static_cast<double>(high[i]) * high[i];
      high_left += static_cast<double>(high_out[i]) * high_out[i];
    }
    EXPECT_LT(10.0 * std::log10(error / signal), -30.0) << rate;
    EXPECT_LT(10.0 * std::log10(high_left / high_in), -30.0) << rate;
  }
}

}  // namespace
}  // namespace webrtc
