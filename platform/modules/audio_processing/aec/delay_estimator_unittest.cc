#include "modules/audio_processing/aec/delay_estimator.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modules/audio_processing/aec/aec_test_util.h"

namespace webrtc {
namespace {

// Feeds render and capture block by block, the render entering the history
// just before each capture block, as the block processor does.
std::optional<size_t> Estimate(DelayEstimator* estimator, const std::vector<float>& render,
                               const std::vector<float>& capture) {
  std::optional<size_t> delay;
  AecBlock r, c;
  for (size_t start = 0; start + kAecBlockSize <= capture.size(); start += kAecBlockSize) {
    std::copy(render.begin() + start, render.begin() + start + kAecBlockSize, r.begin());
    std::copy(capture.begin() + start, capture.begin() + start + kAecBlockSize, c.begin());
    estimator->InsertRender(r);
    delay = estimator->Update(c, true);
  }
  return delay;
}

class DelayEstimatorTest : public ::testing::TestWithParam<size_t> {};

TEST_P(DelayEstimatorTest, FindsTheEchoDelay) {
  const size_t delay = GetParam();
  const std::vector<float> render = aec_test::SpeechLikeNoise(16000, 16000 * 4, 2000.0f, 3);
  const std::vector<float> capture =
      aec_test::EchoOf(render, delay, aec_test::RoomResponse(16000, 15, 4), 0.4f);
  DelayEstimator estimator;
  const std::optional<size_t> found = Estimate(&estimator, render, capture);
  ASSERT_TRUE(found.has_value());
  EXPECT_NEAR(static_cast<double>(*found), static_cast<double>(delay) / kAecBlockSize, 1.0);
}

// 0, 4 ms, 50 ms, 100 ms, 200 ms, 320 ms.
INSTANTIATE_TEST_SUITE_P(Delays, DelayEstimatorTest,
                         ::testing::Values(0u, 64u, 800u, 1600u, 3200u, 5120u),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::to_string(info.param) + "_samples";
                         });

TEST(DelayEstimatorTest, NoDelayFromUnrelatedCapture) {
  const std::vector<float> render = aec_test::SpeechLikeNoise(16000, 16000 * 3, 2000.0f, 3);
  const std::vector<float> capture = aec_test::SpeechLikeNoise(16000, 16000 * 3, 2000.0f, 9);
  DelayEstimator estimator;
  EXPECT_FALSE(Estimate(&estimator, render, capture).has_value());
}

TEST(DelayEstimatorTest, SilentRenderTeachesNothingAndResetForgets) {
  const std::vector<float> silence(16000 * 2, 0.0f);
  const std::vector<float> capture = aec_test::SpeechLikeNoise(16000, 16000 * 2, 2000.0f, 9);
  DelayEstimator estimator;
  EXPECT_FALSE(Estimate(&estimator, silence, capture).has_value());

  const std::vector<float> render = aec_test::SpeechLikeNoise(16000, 16000 * 3, 2000.0f, 3);
  ASSERT_TRUE(Estimate(&estimator, render, aec_test::EchoOf(render, 800, {1.0f}, 0.5f)));
  estimator.Reset();
  EXPECT_FALSE(estimator.delay_blocks().has_value());
}

}  // namespace
}  // namespace webrtc
