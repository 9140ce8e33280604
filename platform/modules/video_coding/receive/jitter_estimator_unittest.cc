#include "modules/video_coding/receive/jitter_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "rtc_base/fake_clock.h"

namespace webrtc {
namespace {

// A fixed pseudo-random series, so every run sees the same delays.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  // Roughly normal: the sum of four uniforms, scaled to unit variance.
  double Gaussian() {
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += Uniform() - 0.5;
    return sum * std::sqrt(3.0);
  }

 private:
  double Uniform() {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) / static_cast<double>(1 << 24);
  }
  uint32_t state_;
};

class JitterEstimatorTest : public ::testing::Test {
 protected:
  // Feeds `count` frames `interval_ms` apart.
  void Feed(JitterEstimator* estimator, int count, int64_t interval_ms,
            const std::function<uint32_t(int)>& size, const std::function<int64_t(int)>& delay) {
    for (int i = 0; i < count; ++i) {
      clock_.AdvanceTime(interval_ms);
      estimator->UpdateEstimate(delay(i), size(i));
    }
  }
  int NoisyEstimate(double stddev_ms) {
    JitterEstimator estimator(false, true);
    Lcg lcg(7);
    Feed(
        &estimator, 600, 33, [](int) { return 1200u; },
        [&](int) { return static_cast<int64_t>(std::lround(stddev_ms * lcg.Gaussian())); });
    return estimator.GetJitterEstimate(1.0, std::nullopt);
  }

  rtc::ScopedFakeClock clock_;
};

TEST_F(JitterEstimatorTest, SteadyStreamNeedsLittleDelay) {
  JitterEstimator estimator(false, true);
  Feed(
      &estimator, 300, 33, [](int) { return 1000u; }, [](int) { return int64_t{0}; });
  const int estimate = estimator.GetJitterEstimate(1.0, std::nullopt);
  EXPECT_GE(estimate, 10);
  EXPECT_LE(estimate, 15);
  EXPECT_NEAR(estimator.frame_rate(), 30.3, 0.5);
}

TEST_F(JitterEstimatorTest, EstimateGrowsWithNoise) {
  const double levels[] = {0, 20, 40, 60};
  int previous = -1;
  for (double level : levels) {
    const int estimate = NoisyEstimate(level);
    EXPECT_GT(estimate, previous) << level;
    previous = estimate;
  }
  // A 60 ms spread needs about 2.33 standard deviations less the offset, plus the OS margin.
  EXPECT_NEAR(previous, 2.33 * 60 - 30 + 10, 30);
}

TEST_F(JitterEstimatorTest, LearnsLinkCapacityFromLargeFrames) {
  JitterEstimator estimator(false, true);
  // 1 Mbps: each byte takes 0.008 ms, and every tenth frame is ten times larger.
  auto size = [](int i) { return i % 10 == 0 ? 10000u : 1000u; };
  uint32_t prev = 1000;
  Feed(&estimator, 1000, 33, size, [&](int i) {
    const uint32_t s = size(i);
    const int64_t d = std::lround((static_cast<double>(s) - prev) * 0.008);
    prev = s;
    return d;
  });
  EXPECT_NEAR(estimator.slope(), 0.008, 0.002);
  // Room for a large frame on top of the average one.
  const int estimate = estimator.GetJitterEstimate(1.0, std::nullopt);
  EXPECT_GE(estimate, 40);
  EXPECT_LE(estimate, 100);
}

TEST_F(JitterEstimatorTest, OutlierIsClamped) {
  JitterEstimator estimator(false, true);
  Feed(
      &estimator, 300, 33, [](int) { return 1000u; }, [](int) { return int64_t{0}; });
  const int before = estimator.GetJitterEstimate(1.0, std::nullopt);
  Feed(
      &estimator, 1, 33, [](int) { return 1000u; }, [](int) { return int64_t{5000}; });
  const int after = estimator.GetJitterEstimate(1.0, std::nullopt);
  EXPECT_LT(after - before, 50);
}

TEST_F(JitterEstimatorTest, RttAddedOnceNacksAreCommonAndForgottenAfter15s) {
  JitterEstimator estimator(/*fec_version_2=*/true, true);
  Feed(
      &estimator, 300, 33, [](int) { return 1000u; }, [](int) { return int64_t{0}; });
  for (int i = 0; i < 10; ++i) estimator.UpdateRtt(200);
  const int base = estimator.GetJitterEstimate(1.0, std::nullopt);
  estimator.FrameNacked();
  estimator.FrameNacked();
  EXPECT_EQ(estimator.GetJitterEstimate(1.0, std::nullopt), base);
  estimator.FrameNacked();
  EXPECT_NEAR(estimator.GetJitterEstimate(1.0, std::nullopt), base + 200, 1);
  EXPECT_NEAR(estimator.GetJitterEstimate(0.0, std::nullopt), base, 1);
  EXPECT_NEAR(estimator.GetJitterEstimate(1.0, 50.0), base + 50, 1);
  clock_.AdvanceTime(15001);
  EXPECT_EQ(estimator.GetJitterEstimate(1.0, std::nullopt), base);
  EXPECT_EQ(estimator.nack_count(), 0);
}

TEST_F(JitterEstimatorTest, LongRttFilterOnlyWithoutFecVersion2) {
  struct Row {
    bool fec2;
    int64_t rtt;
    int extra;  // beyond base + rtt
  };
  const Row rows[] = {{false, 100, 100}, {true, 100, 0}, {false, 40, 0}};
  for (const Row& row : rows) {
    JitterEstimator estimator(row.fec2, true);
    Feed(
        &estimator, 300, 33, [](int) { return 1000u; }, [](int) { return int64_t{0}; });
    for (int i = 0; i < 10; ++i) estimator.UpdateRtt(row.rtt);
    const int base = estimator.GetJitterEstimate(1.0, std::nullopt);
    for (int i = 0; i < 3; ++i) estimator.FrameNacked();
    EXPECT_NEAR(estimator.GetJitterEstimate(1.0, std::nullopt), base + row.rtt + row.extra, 1)
        << row.fec2 << " " << row.rtt;
  }
}

TEST_F(JitterEstimatorTest, LowFrameRateScalesDown) {
  struct Row {
    int64_t interval_ms;
    double factor;  // of the estimate without the reduced-delay rule
  };
  const Row rows[] = {{33, 1.0}, {133, 0.5}, {250, 0.0}};
  for (const Row& row : rows) {
    JitterEstimator reduced(false, true);
    JitterEstimator unscaled(false, false);
    Lcg lcg(3);
    for (int i = 0; i < 200; ++i) {
      clock_.AdvanceTime(row.interval_ms);
      const int64_t delay = std::lround(20 * lcg.Gaussian());
      reduced.UpdateEstimate(delay, 1000u);
      unscaled.UpdateEstimate(delay, 1000u);
    }
    const double full = unscaled.GetJitterEstimate(1.0, std::nullopt);
    EXPECT_GT(full, 10);
    EXPECT_NEAR(reduced.GetJitterEstimate(1.0, std::nullopt), full * row.factor, 0.05 * full + 1)
        << row.interval_ms;
  }
}

TEST_F(JitterEstimatorTest, RemovingADelaySampleUndoesIt) {
  JitterEstimator estimator(false, true);
  const int64_t delays[] = {5, -3, 12, 40, 7};
  for (int64_t d : delays) {
    clock_.AdvanceTime(33);
    estimator.UpdateEstimate(d, 1000);
  }
  estimator.RemoveDelaySample(40);
  // What is left: 5, -3, 12, 7.
  EXPECT_EQ(estimator.delay_sample_count(), 4);
  EXPECT_NEAR(estimator.delay_mean(), 5.25, 1e-9);
  const double var = ((5 - 5.25) * (5 - 5.25) + (-3 - 5.25) * (-3 - 5.25) +
                      (12 - 5.25) * (12 - 5.25) + (7 - 5.25) * (7 - 5.25)) /
                     3;
  EXPECT_NEAR(estimator.delay_variance(), var, 1e-9);
}

TEST_F(JitterEstimatorTest, EmptyFramesAreIgnored) {
  JitterEstimator estimator(false, true);
  estimator.UpdateEstimate(1000, 0);
  EXPECT_EQ(estimator.delay_sample_count(), 0);
}

}  // namespace
}  // namespace webrtc
