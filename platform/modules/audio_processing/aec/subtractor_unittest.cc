#include "modules/audio_processing/aec/subtractor.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "gtest/gtest.h"

namespace webrtc {
namespace {

constexpr size_t kPartitions = 10;
// The selection's thresholds on block energies (RMS 30 and 60).
constexpr float kMinCaptureEnergy = 30.0f * 30.0f * kAecBlockSize;
constexpr float kMinEchoEnergy = 60.0f * 60.0f * kAecBlockSize;

// Deterministic white noise of unit variance.
class Noise {
 public:
  float Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    const double u1 = (static_cast<double>(state_ >> 11) + 0.5) / 9007199254740992.0;
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    const double u2 = static_cast<double>(state_ >> 11) / 9007199254740992.0;
    return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2));
  }

 private:
  uint64_t state_ = 12345;
};

float Energy(const AecBlock& x) {
  float e = 0.0f;
  for (float v : x)
    e += v * v;
  return e;
}

// The selection rule: the coarse filter's output when it beats the refined
// one clearly on a capture and an echo loud enough to judge, or when the
// refined filter does worse than passing the capture through and the coarse
// one does better than it.
bool CoarseExpected(const Subtractor::Output& o) {
  const bool clearly_better = o.coarse_error_energy < 0.9f * o.refined_error_energy &&
                              o.capture_energy > kMinCaptureEnergy &&
                              (o.coarse_echo_energy > kMinEchoEnergy ||
                               o.refined_echo_energy > kMinEchoEnergy);
  const bool refined_diverged = o.refined_error_energy > o.coarse_error_energy &&
                                o.refined_error_energy > o.capture_energy;
  return clearly_better || refined_diverged;
}

// A quiet echo (below the level where the coarse filter may win by being
// clearly better) through a path that moves: after the move the refined
// filter, slow to unlearn, subtracts an echo that is no longer there and
// makes the capture worse, and the coarse filter, quick to follow, must
// take over. Before it, with both converged, the refined filter keeps the
// output even in blocks where the coarse error is a little lower.
TEST(SubtractorTest, CoarseFilterTakesOverWhenTheRefinedOneMakesTheCaptureWorse) {
  constexpr float kRenderRms = 90.0f;
  constexpr float kEchoGain = 0.5f;  // echo RMS 45: below the 60 of a clear win
  constexpr float kNearNoiseRms = 15.0f;
  constexpr size_t kDelayBefore = 10;
  constexpr size_t kDelayAfter = 100;
  constexpr int kConvergeBlocks = 2000;  // 8 s
  constexpr int kAfterBlocks = 100;
  RenderDelayBuffer render(50, kPartitions + 2);
  Subtractor subtractor(kPartitions);
  Noise noise;
  std::vector<float> played;
  played.reserve(static_cast<size_t>(kConvergeBlocks + kAfterBlocks) * kAecBlockSize);

  int kept_refined = 0;     // coarse error lower, refined still chosen
  int diverged_choice = 0;  // coarse chosen only because the refined made it worse
  int blocks_after = 0;
  float refined_after = 0.0f;
  float output_after = 0.0f;
  for (int b = 0; b < kConvergeBlocks + kAfterBlocks; ++b) {
    const bool moved = b >= kConvergeBlocks;
    const size_t delay = moved ? kDelayAfter : kDelayBefore;
    AecBlock render_block;
    AecBlock capture;
    for (size_t i = 0; i < kAecBlockSize; ++i) {
      render_block[i] = kRenderRms * noise.Next();
      played.push_back(render_block[i]);
      const size_t n = played.size() - 1;
      capture[i] = (n >= delay ? kEchoGain * played[n - delay] : 0.0f) + kNearNoiseRms * noise.Next();
    }
    render.Insert(render_block);
    render.PrepareCaptureProcessing();
    Subtractor::Output out;
    subtractor.Process(render, 0, capture, /*adapt=*/true, &out);

    ASSERT_EQ(CoarseExpected(out), out.coarse_chosen) << "block " << b;
    ASSERT_FLOAT_EQ(out.coarse_chosen ? out.coarse_error_energy : out.refined_error_energy,
                    Energy(out.error))
        << "block " << b;
    // Every block here is too quiet for a clear win.
    ASSERT_LT(out.refined_echo_energy, kMinEchoEnergy) << "block " << b;
    ASSERT_LT(out.coarse_echo_energy, kMinEchoEnergy) << "block " << b;

    if (b >= kConvergeBlocks / 2 && !moved && out.coarse_error_energy < out.refined_error_energy)
      kept_refined += out.coarse_chosen ? 0 : 1;
    if (out.coarse_chosen && out.refined_error_energy > out.capture_energy)
      ++diverged_choice;
    if (moved && b >= kConvergeBlocks + 10 && b < kConvergeBlocks + 60) {
      ++blocks_after;
      refined_after += out.refined_error_energy;
      output_after += Energy(out.error);
    }
  }
  EXPECT_GT(kept_refined, 20);
  EXPECT_GT(diverged_choice, 5);
  // Once the coarse filter has begun to learn the moved path, what goes on
  // is well below what the refined filter alone would have left.
  ASSERT_GT(blocks_after, 0);
  EXPECT_LT(output_after, 0.7f * refined_after);
}

}  // namespace
}  // namespace webrtc
