// The audio processing module with its default echo canceller: echo removed
// through the public stream calls, and each provoked event counted in the
// statistics.
#include <algorithm>
#include <optional>
#include <vector>

#include "gtest/gtest.h"
#include "modules/audio_processing/aec/aec_test_util.h"
#include "modules/audio_processing/impl/audio_processing_builder.h"
#include "modules/audio_processing/impl/audio_processing_impl.h"

namespace webrtc {
namespace {

using aec_test::EchoOf;
using aec_test::ErleDb;
using aec_test::kFarEndRms;
using aec_test::Microphone;
using aec_test::RoomResponse;
using aec_test::Seconds;
using aec_test::SpeechLikeNoise;

// The module made by the builder runs this canceller when echo
// cancellation is on, and reports its counters.
TEST(EchoCancellerApmTest, BuilderDefaultCancelsEchoAndReportsCounters) {
  constexpr int kRate = 48000;
  AudioProcessing::Config config;
  config.echo_canceller.enabled = true;
  rtc::scoped_refptr<AudioProcessing> apm = AudioProcessingBuilder().SetConfig(config).Create();
  // The cast gives access to queries that only the implementation has; apm keeps the ownership, so
  // impl must not outlive it.
  auto* impl = static_cast<AudioProcessingImpl*>(apm.get());
  EXPECT_TRUE(impl->echo_controller_active());

  const size_t n = Seconds(kRate, 8);
  // Capture runs the full 8 s but render ends at 7 s, so the last 100 frames bring echo without
  // any render to match it.
  const size_t stop = Seconds(kRate, 7);
  const std::vector<float> render = SpeechLikeNoise(kRate, n, kFarEndRms, 111);
  const std::vector<float> capture =
      Microphone(EchoOf(render, Seconds(kRate, 0.07), RoomResponse(kRate, 20, 112), 0.5f), 113);
  const StreamConfig sc(kRate, 1);
  std::vector<float> out(n);
  std::vector<int16_t> r16(sc.num_frames()), c16(sc.num_frames()), o16(sc.num_frames());
  for (size_t start = 0; start + sc.num_frames() <= n; start += sc.num_frames()) {
    for (size_t i = 0; i < sc.num_frames(); ++i) {
      // Converting a float outside the int16_t range is undefined, so both signals are clamped
      // before the cast.
      r16[i] = static_cast<int16_t>(std::clamp(render[start + i], -32768.0f, 32767.0f));
      c16[i] = static_cast<int16_t>(std::clamp(capture[start + i], -32768.0f, 32767.0f));
    }
    // The render of a frame goes in before its capture, so the block being cancelled finds its
    // reference already queued.
    if (start < stop) {
      ASSERT_EQ(apm->ProcessReverseStream(r16.data(), sc, sc, r16.data()), 0);
    }
    ASSERT_EQ(apm->ProcessStream(c16.data(), sc, sc, o16.data()), 0);
    for (size_t i = 0; i < sc.num_frames(); ++i)
      out[start + i] = o16[i];
  }
  // Measured from 4 s to 7 s: the filters have had time to learn, and the window closes before the
  // echo loses its reference.
  EXPECT_GT(ErleDb(capture, out, stop - Seconds(kRate, 3), stop), 10.0);
  const AudioProcessingStats stats = apm->GetStatistics();
  ASSERT_TRUE(stats.echo_return_loss_enhancement.has_value());
  EXPECT_GT(*stats.echo_return_loss_enhancement, 10.0);
  ASSERT_TRUE(stats.delay_ms.has_value());
  EXPECT_NEAR(*stats.delay_ms, 70, 12);
  ASSERT_TRUE(stats.buffer_underrun_change_count.has_value());
  // 100 frames of 10 ms make 250 blocks of 4 ms, each without render; 200 leaves a margin.
  EXPECT_GT(*stats.buffer_underrun_change_count, 200);  // the last second
  ASSERT_TRUE(stats.delay_nlms_change_count.has_value());
  EXPECT_GE(*stats.delay_nlms_change_count, 1);
  // An absent counter reads as -1 and fails here instead of passing for zero.
  EXPECT_EQ(stats.capture_signal_saturation_count.value_or(-1), 0);

  // Mobile mode has its own branch, not this canceller.
  config.echo_canceller.mobile_mode = true;
  apm->ApplyConfig(config);
  EXPECT_FALSE(impl->echo_controller_active());
  EXPECT_TRUE(impl->mobile_echo_controller_active());
}

// Each event provoked through the module shows in its own counter.
struct ApmCounterCase {
  // Used as the suffix of the test name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  int render_stop_frame;   // render calls end here
  int burst_frame;         // 30 extra render frames arrive here at once
  int clip_frame;          // capture 40 times louder (clipped) from here
  int level_change_frame;  // the capture level moves before this frame
  // A pointer to member lets one test body read whichever counter the case names, through
  // after.*p.counter.
  std::optional<int32_t> AudioProcessingStats::*counter;
  // Bounds, both inclusive, on how far the counter grows between the start of frame 200 and the
  // end.
  int32_t min;
  int32_t max;
};

class EchoCancellerApmCounterTest : public ::testing::TestWithParam<ApmCounterCase> {};

TEST_P(EchoCancellerApmCounterTest, EventShowsInItsCounter) {
  const ApmCounterCase& p = GetParam();
  constexpr int kRate = 48000;
  constexpr int kFrames = 300;
  constexpr int kBurstFrames = 30;
  AudioProcessing::Config config;
  config.echo_canceller.enabled = true;
  rtc::scoped_refptr<AudioProcessing> apm = AudioProcessingBuilder().SetConfig(config).Create();
  const StreamConfig sc(kRate, 1);
  const size_t frame = sc.num_frames();
  // 330 frames: the burst case plays 30 more than the 300 of the loop, and r would otherwise run
  // past the end.
  const size_t total = frame * (kFrames + kBurstFrames);
  const std::vector<float> render = SpeechLikeNoise(kRate, total, kFarEndRms, 121);
  const std::vector<float> echo = EchoOf(render, Seconds(kRate, 0.05), {0.5f}, 1.0f);
  std::vector<int16_t> r16(frame), c16(frame), o16(frame);
  size_t r = 0;
  // Plays the frame at r without moving r; the callers advance it, so that the echo of the same
  // position can still be read.
  auto play = [&]() {
    for (size_t i = 0; i < frame; ++i)
      r16[i] = static_cast<int16_t>(render[r + i]);
    ASSERT_EQ(apm->ProcessReverseStream(r16.data(), sc, sc, r16.data()), 0);
  };
  int level = 100;
  AudioProcessingStats before;
  for (int f = 0; f < kFrames; ++f) {
    // Taken before anything of frame 200 happens, so the events, which are all set for that frame,
    // fall wholly into the difference.
    if (f == 200)
      before = apm->GetStatistics();
    // With the regular frame below, 31 render frames (310 ms) arrive before the next capture.
    if (f == p.burst_frame) {
      for (int b = 0; b < kBurstFrames; ++b, r += frame)
        play();
    }
    if (f < p.render_stop_frame)
      play();
    // The level goes from 100 to 120 and stays there, so just one frame sees a change.
    if (f == p.level_change_frame)
      level += 20;
    apm->set_stream_analog_level(level);
    // Forty times the echo goes far past the int16_t range; the clamp below then holds peaks at
    // full scale, above kSaturationLevel.
    const float gain = f >= p.clip_frame ? 40.0f : 1.0f;
    for (size_t i = 0; i < frame; ++i)
      c16[i] = static_cast<int16_t>(std::clamp(echo[r + i] * gain, -32768.0f, 32767.0f));
    // Advances even when render was not played, so the capture still carries echo after the render
    // stops.
    r += frame;
    ASSERT_EQ(apm->ProcessStream(c16.data(), sc, sc, o16.data()), 0);
  }
  const AudioProcessingStats after = apm->GetStatistics();
  ASSERT_TRUE((after.*p.counter).has_value());
  ASSERT_TRUE((before.*p.counter).has_value());
  // Up to the event at frame 200 at most the one underrun of capture
  // starting a frame ahead of render.
  EXPECT_LE(*(before.*p.counter), 1);
  // Only the growth is judged, so an underrun at startup does not count against a case.
  const int32_t added = *(after.*p.counter) - *(before.*p.counter);
  EXPECT_GE(added, p.min);
  EXPECT_LE(added, p.max);
}

// 1048576 is beyond the last frame, 299: as a stop frame it keeps render going throughout, and as
// any other event it never comes.
constexpr int kNever = 1 << 20;

// The steady cases run with no event at all and show that these counters do not move by
// themselves.
INSTANTIATE_TEST_SUITE_P(
    Events, EchoCancellerApmCounterTest,
    ::testing::Values(
        // 100 frames without render: 250 blocks.
        ApmCounterCase{"underrun", 200, kNever, kNever, kNever,
                       &AudioProcessingStats::buffer_underrun_change_count, 245, 255},
        ApmCounterCase{"overrun", kNever, 200, kNever, kNever,
                       &AudioProcessingStats::bufferflush_overrun_change_count, 1, 1},
        ApmCounterCase{"saturation", kNever, kNever, 200, kNever,
                       &AudioProcessingStats::capture_signal_saturation_count, 200, 250},
        // One frame of two or three blocks.
        ApmCounterCase{"level_change", kNever, kNever, kNever, 200,
                       &AudioProcessingStats::gain_change_count, 2, 3},
        ApmCounterCase{"steady_underrun", kNever, kNever, kNever, kNever,
                       &AudioProcessingStats::buffer_underrun_change_count, 0, 0},
        ApmCounterCase{"steady_overrun", kNever, kNever, kNever, kNever,
                       &AudioProcessingStats::bufferflush_overrun_change_count, 0, 0},
        ApmCounterCase{"steady_gain", kNever, kNever, kNever, kNever,
                       &AudioProcessingStats::gain_change_count, 0, 0}),
    [](const ::testing::TestParamInfo<ApmCounterCase>& info) { return info.param.name; });

}  // namespace
}  // namespace webrtc
