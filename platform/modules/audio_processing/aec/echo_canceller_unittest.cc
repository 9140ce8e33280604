/*
 * Drives the echo canceller with synthetic far-end noise, its simulated echo and, in some tests,
 * near-end speech, then judges the output and the counters. Most signals go through a Harness,
 * either whole with Run or frame by frame with Render before Capture when something has to happen
 * midway. Echo removal is measured as an energy ratio over a late window, after the filters have
 * had time to learn. Tests that compare the output with the near end first account for the
 * canceller's latency. Each Harness starts with fresh filters and counters, so a second run in the
 * same test is independent of the first.
 */
#include "modules/audio_processing/aec/echo_canceller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "modules/audio_processing/aec/aec_test_util.h"

namespace webrtc {
namespace {

using aec_test::EchoOf;
using aec_test::Energy;
using aec_test::EnergyDb;
using aec_test::ErleDb;
using aec_test::Harness;
using aec_test::kFarEndRms;
using aec_test::Microphone;
using aec_test::Peak;
using aec_test::RoomResponse;
using aec_test::Seconds;
using aec_test::SpeechLikeNoise;

// One echo path: a stream rate, the delay before the echo, and the factor applied to the room's
// response.
struct ErleCase {
  int rate;
  int delay_ms;
  float gain;
  // A loudspeaker driven into soft clipping: echo the linear filter
  // cannot model, left to the suppressor.
  bool nonlinear = false;
};

class EchoCancellerErleTest : public ::testing::TestWithParam<ErleCase> {};

// The filters get the first 5 s of the 8 s to learn, and the last 3 s are judged. Both the
// measured echo removal and the figure the canceller reports must pass 10 dB, so a wrong report
// fails even when the audio is good.
TEST_P(EchoCancellerErleTest, RemovesSyntheticEchoAndFindsItsDelay) {
  const ErleCase& p = GetParam();
  const size_t n = Seconds(p.rate, 8);
  const std::vector<float> render = SpeechLikeNoise(p.rate, n, kFarEndRms, 1);
  std::vector<float> played = render;
  // Quiet samples pass nearly untouched and loud ones are squeezed below 2500: 250 becomes about
  // 249, but 2500 becomes about 1904. The canceller is still given the undistorted render, so its
  // reference differs from what was played.
  if (p.nonlinear)
    for (float& v : played)
      v = 2500.0f * std::tanh(v / 2500.0f);
  const std::vector<float> capture = Microphone(
      EchoOf(played, Seconds(p.rate, p.delay_ms / 1000.0), RoomResponse(p.rate, 20, 2), p.gain),
      3);
  // A clipped capture would raise the saturation counter, which must stay at zero below, and would
  // hold back the filters' adaptation.
  ASSERT_LT(Peak(capture), EchoCanceller::kSaturationLevel);
  Harness h(p.rate);
  const std::vector<float> out = h.Run(render, capture);
  const double erle = ErleDb(capture, out, n - Seconds(p.rate, 3), n);
  const EchoControl::Metrics m = h.metrics();
  printf("rate %d delay %d ms%s: erle %.1f dB (reported %.1f), delay %d ms\n", p.rate,
         p.delay_ms, p.nonlinear ? " nonlinear" : "", erle, m.echo_return_loss_enhancement,
         m.delay_ms);
  EXPECT_GT(erle, 10.0);
  EXPECT_GT(m.echo_return_loss_enhancement, 10.0);
  // 12 ms is three blocks of 4 ms, which leaves room for the block grid and for the spread of the
  // room response.
  EXPECT_NEAR(m.delay_ms, p.delay_ms, 12);
  // A steady path: no events but the first delay found.
  EXPECT_EQ(m.echo_path_gain_changes, 0);
  EXPECT_EQ(m.capture_saturations, 0);
  EXPECT_EQ(m.render_overrun_resets, 0);
  EXPECT_EQ(m.render_underruns, 0);
  EXPECT_LE(m.delay_changes, 2);
}

INSTANTIATE_TEST_SUITE_P(Paths, EchoCancellerErleTest,
                         ::testing::Values(ErleCase{16000, 60, 0.5f}, ErleCase{48000, 100, 0.4f},
                                           ErleCase{32000, 30, 0.3f}, ErleCase{8000, 150, 0.5f},
                                           ErleCase{16000, 240, 1.0f}, ErleCase{48000, 8, 0.2f},
                                           ErleCase{16000, 60, 0.5f, true},
                                           ErleCase{48000, 40, 0.3f, true}),
                         [](const ::testing::TestParamInfo<ErleCase>& info) {
                           // The suffix keeps the linear and nonlinear cases at 16000 Hz and 60 ms
                           // apart, since test names must be unique. The gain is not part of the
                           // name, so two cases that differ only in gain would collide.
                           return std::to_string(info.param.rate) + "Hz_" +
                                  std::to_string(info.param.delay_ms) + "ms" +
                                  (info.param.nonlinear ? "_nonlinear" : "");
                         });

// The echo moves from 50 ms to 200 ms at 7 s, with the same room response and gain, so the delay
// is the only thing that changes. The canceller must find the new delay and cancel again by the
// last 3 s.
TEST(EchoCancellerTest, RealignsAfterADelayJump) {
  constexpr int kRate = 16000;
  const size_t n = Seconds(kRate, 16);
  const size_t jump = Seconds(kRate, 7);
  const std::vector<float> render = SpeechLikeNoise(kRate, n, kFarEndRms, 11);
  const std::vector<float> fir = RoomResponse(kRate, 15, 12);
  const std::vector<float> before = EchoOf(render, Seconds(kRate, 0.05), fir, 0.5f);
  const std::vector<float> after = EchoOf(render, Seconds(kRate, 0.2), fir, 0.5f);
  // Both echoes are made over the whole render and then spliced at the jump, so the second part
  // already holds the echo of render played before it.
  std::vector<float> echo(before.begin(), before.begin() + jump);
  echo.insert(echo.end(), after.begin() + jump, after.end());
  const std::vector<float> capture = Microphone(echo, 13);

  Harness h(kRate);
  std::vector<float> out(n);
  const size_t frame = h.frame();
  EchoControl::Metrics at_jump;
  for (size_t start = 0; start + frame <= n; start += frame) {
    // This comparison needs the jump to fall on a frame boundary: 7 s is 112000 samples, exactly
    // 700 frames of 160. The metrics are read before that frame goes in, so they describe the old
    // path alone.
    if (start == jump)
      at_jump = h.metrics();
    h.Render(render.data() + start);
    h.Capture({capture.data() + start}, {out.data() + start});
  }
  const EchoControl::Metrics m = h.metrics();
  EXPECT_NEAR(at_jump.delay_ms, 50, 12);
  EXPECT_NEAR(m.delay_ms, 200, 12);
  EXPECT_GT(m.delay_changes, at_jump.delay_changes);
  // The coarse filter, quicker to learn the moved path, took over for a while.
  printf("coarse selections: %d at the jump, %d at the end\n", at_jump.coarse_filter_selections,
         m.coarse_filter_selections);
  EXPECT_GT(m.coarse_filter_selections, at_jump.coarse_filter_selections);
  // The first window, 5 s to 7 s, shows that the old path was learned; without it a canceller that
  // never converged there could pass as having recovered.
  EXPECT_GT(ErleDb(capture, out, jump - Seconds(kRate, 2), jump), 10.0);
  EXPECT_GT(ErleDb(capture, out, n - Seconds(kRate, 3), n), 10.0);
}

TEST(EchoCancellerTest, RenderThatStopsIsCountedAsUnderruns) {
  constexpr int kRate = 16000;
  const size_t n = Seconds(kRate, 4);
  const size_t stop = Seconds(kRate, 3);
  // Only 3 s of render exist, so the loop must stop feeding it at stop or it would read past the
  // end of the vector.
  const std::vector<float> render = SpeechLikeNoise(kRate, stop, kFarEndRms, 21);
  std::vector<float> capture = EchoOf(render, Seconds(kRate, 0.04), RoomResponse(kRate, 10, 2),
                                      0.5f);
  // Fills the capture up to 4 s with silence, so that capture calls go on after the render has
  // ended.
  capture.resize(n, 0.0f);
  Harness h(kRate);
  std::vector<float> out(n);
  const size_t frame = h.frame();
  // A count is never negative, so -1 makes the check below fail if the snapshot is not taken.
  int32_t underruns_while_rendering = -1;
  for (size_t start = 0; start + frame <= n; start += frame) {
    if (start == stop)
      underruns_while_rendering = h.metrics().render_underruns;
    if (start < stop)
      h.Render(render.data() + start);
    h.Capture({capture.data() + start}, {out.data() + start});
  }
  EXPECT_EQ(underruns_while_rendering, 0);
  // One second without render: every capture block (250) found none.
  EXPECT_NEAR(h.metrics().render_underruns, 250, 3);
  EXPECT_EQ(h.metrics().render_overrun_resets, 0);
}

TEST(EchoCancellerTest, RenderBurstIsCountedAsOverrunAndTheDelayIsFoundAgain) {
  constexpr int kRate = 16000;
  const size_t n = Seconds(kRate, 14);
  const size_t burst_at = Seconds(kRate, 4);
  constexpr size_t kBurstFrames = 30;  // 75 blocks, far past the queue
  // The burst moves r ahead by 30 frames, or 4800 samples, so the render has to be that much
  // longer than the captured time.
  const std::vector<float> render = SpeechLikeNoise(kRate, n + kBurstFrames * 160, kFarEndRms, 31);
  Harness h(kRate);
  const size_t frame = h.frame();
  // The burst frames are played (and echoed) as they would be by a device
  // that catches up: the echo follows the render timeline.
  const std::vector<float> echo =
      Microphone(EchoOf(render, Seconds(kRate, 0.06), RoomResponse(kRate, 10, 5), 0.5f), 33);
  std::vector<float> capture, out;
  // Advances with every render frame, burst included, whereas start advances only with capture.
  // After the burst r is 4800 samples ahead of start.
  size_t r = 0;  // render position
  int32_t overruns_before = -1;
  for (size_t start = 0; start + frame <= n; start += frame) {
    // The 30 burst frames come on top of the regular one below, with no capture call in between to
    // drain the queue.
    if (start == burst_at) {
      overruns_before = h.metrics().render_overrun_resets;
      for (size_t b = 0; b < kBurstFrames; ++b, r += frame)
        h.Render(render.data() + r);
    }
    h.Render(render.data() + r);
    // The capture frame is read at r after the burst, so it skips the echo of the burst and keeps
    // the 60 ms distance to the render just played.
    std::vector<float> c(echo.begin() + r, echo.begin() + r + frame), o(frame);
    r += frame;
    h.Capture({c.data()}, {o.data()});
    // Input and output are gathered as they were heard, because indices into echo no longer match
    // captured time once the burst has been skipped.
    capture.insert(capture.end(), c.begin(), c.end());
    out.insert(out.end(), o.begin(), o.end());
  }
  EXPECT_EQ(overruns_before, 0);
  // The whole burst must count as a single reset, not as one for each surplus block or frame.
  EXPECT_EQ(h.metrics().render_overrun_resets, 1);
  EXPECT_GT(ErleDb(capture, out, out.size() - Seconds(kRate, 3), out.size()), 10.0);
}

TEST(EchoCancellerTest, ClippedCaptureIsFlaggedAsSaturated) {
  constexpr int kRate = 16000;
  const size_t n = Seconds(kRate, 2);
  const std::vector<float> render = SpeechLikeNoise(kRate, n, 8000.0f, 41);
  // A far end of RMS 8000 echoed at a gain of 4 comes to an RMS near 32000, so many peaks pass
  // full scale.
  std::vector<float> capture = EchoOf(render, Seconds(kRate, 0.03), {1.0f}, 4.0f);
  size_t clipped_frames = 0;
  for (size_t start = 0; start + 160 <= n; start += 160) {
    bool clipped = false;
    for (size_t i = start; i < start + 160; ++i) {
      // Counts the frames in which a sample reached full scale and limits them as a converter
      // would: 40000 becomes 32767.
      if (std::fabs(capture[i]) >= 32767.0f) {
        capture[i] = std::clamp(capture[i], -32768.0f, 32767.0f);
        clipped = true;
      }
    }
    clipped_frames += clipped ? 1 : 0;
  }
  // With no clipped frames the bounds below would both be zero and prove nothing.
  ASSERT_GT(clipped_frames, 10u);
  Harness h(kRate);
  h.Run(render, capture);
  // Two or three blocks per clipped frame.
  EXPECT_GE(h.metrics().capture_saturations, static_cast<int32_t>(2 * clipped_frames));
  EXPECT_LE(h.metrics().capture_saturations, static_cast<int32_t>(3 * clipped_frames));

  // The same render at an eighth of the echo gain serves as the counterpart: no block may be
  // flagged.
  Harness quiet(kRate);
  quiet.Run(render, EchoOf(render, Seconds(kRate, 0.03), {1.0f}, 0.5f));
  EXPECT_EQ(quiet.metrics().capture_saturations, 0);
}

// A 10 ms frame is two and a half blocks: 160 samples fill two blocks of 64 and leave 32, with
// which the next frame can fill three. The flag therefore counts two or three times, depending on
// where the frame falls.
TEST(EchoCancellerTest, LevelChangeFlagCountsEachBlockOfTheFrame) {
  constexpr int kRate = 16000;
  const std::vector<float> render = SpeechLikeNoise(kRate, 1600, kFarEndRms, 51);
  Harness h(kRate);
  std::vector<float> out(160);
  for (size_t start = 0; start < 1600; start += 160) {
    h.Render(render.data() + start);
    // Read between Render and Capture, so the difference belongs to this one capture call. Only
    // the frame at sample 800 carries the flag, and every other frame must add nothing.
    const int32_t before = h.metrics().echo_path_gain_changes;
    h.Capture({render.data() + start}, {out.data()}, start == 800);
    const int32_t added = h.metrics().echo_path_gain_changes - before;
    if (start == 800) {
      EXPECT_GE(added, 2);
      EXPECT_LE(added, 3);
    } else {
      EXPECT_EQ(added, 0);
    }
  }
}

// No level change is flagged to the canceller here, so the counter can only grow if the canceller
// notices the change in the signals themselves.
TEST(EchoCancellerTest, DetectsAnEchoPathGainChangeAndFollowsIt) {
  constexpr int kRate = 16000;
  const size_t n = Seconds(kRate, 12);
  const size_t change = Seconds(kRate, 6);
  const std::vector<float> render = SpeechLikeNoise(kRate, n, kFarEndRms, 61);
  const std::vector<float> fir = RoomResponse(kRate, 15, 62);
  const std::vector<float> loud = EchoOf(render, Seconds(kRate, 0.04), fir, 0.8f);
  std::vector<float> echo = loud;
  // A factor of 0.3 lowers the echo by about 10.5 dB, while its delay and the shape of the
  // response stay the same.
  for (size_t i = change; i < n; ++i)
    echo[i] *= 0.3f;  // the speaker volume was turned down
  const std::vector<float> capture = Microphone(echo, 63);
  Harness h(kRate);
  std::vector<float> out(n);
  const size_t frame = h.frame();
  int32_t before = -1;
  for (size_t start = 0; start + frame <= n; start += frame) {
    if (start == change)
      before = h.metrics().echo_path_gain_changes;
    h.Render(render.data() + start);
    h.Capture({capture.data() + start}, {out.data() + start});
  }
  // Six seconds on a steady path must not raise a false detection; otherwise the count after the
  // change would say little.
  EXPECT_EQ(before, 0);
  EXPECT_GE(h.metrics().echo_path_gain_changes, 1);
  EXPECT_GT(ErleDb(capture, out, n - Seconds(kRate, 3), n), 10.0);
}

// Near-end speech levels from well under the echo to well over it.
class EchoCancellerDoubleTalkTest : public ::testing::TestWithParam<float> {};

// The far end talks throughout, and the near end only from 6 s to 10 s. This gives three stretches
// to judge: echo alone, both talking, and echo alone again.
TEST_P(EchoCancellerDoubleTalkTest, KeepsNearEndSpeech) {
  constexpr int kRate = 16000;
  const size_t n = Seconds(kRate, 13);
  const size_t talk = Seconds(kRate, 6);
  const std::vector<float> render = SpeechLikeNoise(kRate, n, kFarEndRms, 71);
  const std::vector<float> echo = EchoOf(render, Seconds(kRate, 0.05), RoomResponse(kRate, 15, 72),
                                         0.5f);
  const size_t talk_end = Seconds(kRate, 10);
  std::vector<float> near_end = SpeechLikeNoise(kRate, n, GetParam(), 73);
  std::fill(near_end.begin(), near_end.begin() + talk, 0.0f);
  std::fill(near_end.begin() + talk_end, near_end.end(), 0.0f);
  std::vector<float> capture = Microphone(echo, 74);
  // The near end is added after Microphone has made its signal from the echo, so near_end remains
  // the exact reference for what should come through.
  for (size_t i = 0; i < n; ++i)
    capture[i] += near_end[i];

  Harness h(kRate);
  const std::vector<float> out = h.Run(render, capture);
  const size_t latency = h.aec().latency_samples();
  // Far end alone: the echo goes.
  EXPECT_GT(ErleDb(capture, out, talk - Seconds(kRate, 2), talk), 10.0);
  // Both talking: what comes out is about the near end, and mostly it.
  const size_t from = talk + Seconds(kRate, 1);
  // The output lags the input, so the near end is moved back by the same number of samples;
  // compared unshifted, even a perfect output would show a large difference.
  std::vector<float> shifted(n, 0.0f);
  for (size_t i = latency; i < n; ++i)
    shifted[i] = near_end[i - latency];
  const double near_db = EnergyDb(shifted, from, talk_end);
  const double out_db = EnergyDb(out, from, talk_end);
  printf("double talk: near end %.1f dB, output %.1f dB, echo %.1f dB\n", near_db, out_db,
         EnergyDb(echo, from, talk_end));
  EXPECT_NEAR(out_db, near_db, 3.0);
  // Equal level alone could also come from echo in place of speech. Subtracting sample by sample
  // catches that: the remainder must hold less than a quarter of the near end's energy, 6 dB down.
  std::vector<float> difference(n);
  for (size_t i = 0; i < n; ++i)
    difference[i] = out[i] - shifted[i];
  EXPECT_LT(EnergyDb(difference, from, talk_end), near_db - 6.0);
  // The filters did not learn the near end: the echo stays removed as soon
  // as the near end stops.
  EXPECT_GT(ErleDb(capture, out, talk_end + latency + Seconds(kRate, 0.2), n), 10.0);
}

INSTANTIATE_TEST_SUITE_P(NearEndLevels, EchoCancellerDoubleTalkTest,
                         ::testing::Values(500.0f, 1500.0f, 4000.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                           // Cast to int because the text of a float holds a decimal point, which
                           // a test name may not contain.
                           return "rms" + std::to_string(static_cast<int>(info.param));
                         });

// A loud echo (as loud as the far end) over a realistic microphone floor
// (-50 dBFS) at 48 kHz, where the echo stands far above the floor in the
// band: the near end must still be told from residual echo and kept whole.
// What the canceller makes of the near end is parted from the rest by
// running it twice, with the near end's sign turned the second time: half
// the difference of the outputs is the near end as it came through.
TEST(EchoCancellerTest, LoudEchoOverARealFloorKeepsTheNearEndAt48kHz) {
  constexpr int kRate = 48000;
  const size_t n = Seconds(kRate, 14);
  const size_t talk = Seconds(kRate, 10);
  const std::vector<float> render = SpeechLikeNoise(kRate, n, 3000.0f, 1);
  const std::vector<float> echo = EchoOf(render, Seconds(kRate, 0.06), RoomResponse(kRate, 20, 2),
                                         0.5f);
  std::vector<float> near_end = SpeechLikeNoise(kRate, n, 1000.0f, 90);
  std::fill(near_end.begin(), near_end.begin() + talk, 0.0f);
  // White noise at -50 dBFS.
  std::vector<float> floor(n);
  // A fixed seed and plain unsigned arithmetic, which wraps by definition, give the same noise on
  // every platform; the standard distributions do not promise that.
  uint64_t state = 80;
  auto uniform = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The shift keeps 53 bits, as many as a double holds exactly, and the added half keeps the
    // result above zero, so the logarithm below stays finite.
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  };
  // Turns two uniform values into one normal value (Box-Muller). The level of -50 dBFS comes to an
  // RMS of 32768 / 10^2.5, about 104.
  for (float& v : floor)
    v = static_cast<float>(32768.0 * std::pow(10.0, -50.0 / 20.0) *
                           std::sqrt(-2.0 * std::log(uniform())) *
                           std::cos(6.283185307179586 * uniform()));
  std::vector<std::vector<float>> outs;
  // Render, echo and floor are identical in both runs and each has a new Harness, so only the sign
  // of the near end can make the outputs differ.
  for (float sign : {1.0f, -1.0f}) {
    std::vector<float> capture(n);
    for (size_t i = 0; i < n; ++i)
      capture[i] = std::round(std::clamp(echo[i] + floor[i] + sign * near_end[i], -32768.0f,
                                         32767.0f));
    Harness h(kRate);
    outs.push_back(h.Run(render, capture));
  }
  // If the outputs at a sample are 130 and -70, half the difference gives a near end of 100, and
  // the 30 common to both drops out.
  std::vector<float> near_out(n);
  for (size_t i = 0; i < n; ++i)
    near_out[i] = 0.5f * (outs[0][i] - outs[1][i]);
  const size_t from = talk + Seconds(kRate, 1);
  // near_out is not shifted for the latency: energies over a 3 s window are compared, not samples,
  // so a short lag hardly matters.
  const double kept_db = EnergyDb(near_out, from, n) - EnergyDb(near_end, from, n);
  printf("near end kept %.1f dB\n", kept_db);
  EXPECT_NEAR(kept_db, 0.0, 1.0);
}

TEST(EchoCancellerTest, NearEndAlonePassesUnchanged) {
  constexpr int kRate = 48000;
  const size_t n = Seconds(kRate, 2);
  const std::vector<float> near_end = SpeechLikeNoise(kRate, n, 2000.0f, 81);
  Harness h(kRate);
  // The far end is silent, not absent.
  const std::vector<float> out = h.Run(std::vector<float>(n, 0.0f), near_end);
  const size_t latency = h.aec().latency_samples();
  double error = 0.0, signal = 0.0;
  // Starting at latency or later keeps i - latency from wrapping below zero, as both are unsigned;
  // the further 100 ms leave out the start of the stream.
  for (size_t i = latency + kRate / 10; i < n; ++i) {
    const double d = out[i] - near_end[i - latency];
    error += d * d;
    signal += static_cast<double>(near_end[i - latency]) * near_end[i - latency];
  }
  // -40 dB allows an error of one part in ten thousand of the energy, about 1% in amplitude.
  EXPECT_LT(10.0 * std::log10(error / signal), -40.0);
}

TEST(EchoCancellerTest, SilenceStaysSilence) {
  constexpr int kRate = 16000;
  const size_t n = Seconds(kRate, 2);
  const std::vector<float> zeros(n, 0.0f);
  Harness h(kRate);
  const std::vector<float> out = h.Run(zeros, zeros);
  // The largest and the smallest sample both being zero proves that every sample is.
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), 0.0f);

  // Far end talking into a room with no echo path: nothing appears.
  Harness g(kRate);
  const std::vector<float> out2 = g.Run(SpeechLikeNoise(kRate, n, kFarEndRms, 91), zeros);
  // Mean energy per sample, on the 16-bit scale: the limit is an RMS of about 0.03, far below one
  // step of a 16-bit sample.
  EXPECT_LT(Energy(out2, 0, n) / n, 1e-3);
}

TEST(EchoCancellerTest, CountersStayZeroUntilRenderStarts) {
  constexpr int kRate = 16000;
  const std::vector<float> capture = SpeechLikeNoise(kRate, Seconds(kRate, 1), 2000.0f, 95);
  Harness h(kRate);
  std::vector<float> out(160);
  // Every frame is flagged as a level change and no render is ever given; neither the flags nor
  // the lack of render may count yet.
  for (size_t start = 0; start + 160 <= capture.size(); start += 160)
    h.Capture({capture.data() + start}, {out.data()}, true);
  const EchoControl::Metrics m = h.metrics();
  EXPECT_EQ(m.echo_path_gain_changes, 0);
  EXPECT_EQ(m.capture_saturations, 0);
  EXPECT_EQ(m.render_overrun_resets, 0);
  EXPECT_EQ(m.render_underruns, 0);
  EXPECT_EQ(m.delay_changes, 0);
  EXPECT_EQ(m.coarse_filter_selections, 0);
}

// The channels have different room responses and gains but share one render, so filters mixed up
// or shared between channels would fail at least one of the two checks.
TEST(EchoCancellerTest, StereoCaptureCancelsEachChannel) {
  constexpr int kRate = 32000;
  const size_t n = Seconds(kRate, 8);
  const std::vector<float> render = SpeechLikeNoise(kRate, n, kFarEndRms, 101);
  const std::vector<float> left =
      Microphone(EchoOf(render, Seconds(kRate, 0.05), RoomResponse(kRate, 15, 102), 0.5f), 103);
  const std::vector<float> right =
      Microphone(EchoOf(render, Seconds(kRate, 0.05), RoomResponse(kRate, 15, 104), 0.3f), 105);
  Harness h(kRate, 2);
  std::vector<float> out_left(n), out_right(n);
  const size_t frame = h.frame();
  for (size_t start = 0; start + frame <= n; start += frame) {
    h.Render(render.data() + start);
    h.Capture({left.data() + start, right.data() + start},
              {out_left.data() + start, out_right.data() + start});
  }
  EXPECT_GT(ErleDb(left, out_left, n - Seconds(kRate, 3), n), 10.0);
  EXPECT_GT(ErleDb(right, out_right, n - Seconds(kRate, 3), n), 10.0);
}

TEST(EchoCancellerTest, NonFiniteSamplesDoNotPoisonTheFilters) {
  constexpr int kRate = 16000;
  const size_t n = Seconds(kRate, 8);
  std::vector<float> render = SpeechLikeNoise(kRate, n, kFarEndRms, 131);
  std::vector<float> capture =
      Microphone(EchoOf(render, Seconds(kRate, 0.04), RoomResponse(kRate, 10, 132), 0.5f), 133);
  const size_t bad = Seconds(kRate, 3);
  for (size_t i = bad; i < bad + 100; ++i) {
    // 1e30 is finite but its square overflows a float, so a test for NaN and infinity alone would
    // let it through to spoil the energy sums.
    render[i] = i % 3 == 0 ? NAN : (i % 3 == 1 ? INFINITY : 1e30f);
    capture[i] = i % 2 == 0 ? -INFINITY : NAN;
  }
  Harness h(kRate);
  const std::vector<float> out = h.Run(render, capture);
  for (size_t i = 0; i < n; ++i)
    ASSERT_TRUE(std::isfinite(out[i])) << "sample " << i;
  // Covers 6 s to 8 s, well after the bad samples, whose NaNs would make the ratio itself
  // meaningless.
  EXPECT_GT(ErleDb(capture, out, n - Seconds(kRate, 2), n), 10.0);
  const EchoControl::Metrics m = h.metrics();
  EXPECT_TRUE(std::isfinite(m.echo_return_loss));
  EXPECT_TRUE(std::isfinite(m.echo_return_loss_enhancement));
}

// One buffer has the wrong rate and the other the wrong channel count, so each condition is tested
// on its own. The fill of 123 reveals any write, and null pointers must be ignored too.
TEST(EchoCancellerTest, MismatchedBuffersAreLeftAlone) {
  EchoCanceller aec(16000, 1, 1);
  AudioBuffer wrong_rate(48000, 1);
  AudioBuffer wrong_channels(16000, 2);
  for (AudioBuffer* b : {&wrong_rate, &wrong_channels})
    for (size_t c = 0; c < b->num_channels(); ++c)
      std::fill(b->channels()[c], b->channels()[c] + b->num_frames(), 123.0f);
  aec.AnalyzeRender(&wrong_rate);
  aec.AnalyzeCapture(&wrong_rate);
  aec.ProcessCapture(&wrong_rate, false);
  aec.ProcessCapture(&wrong_channels, false);
  aec.AnalyzeRender(nullptr);
  aec.ProcessCapture(nullptr, false);
  EXPECT_EQ(wrong_rate.channels()[0][10], 123.0f);
  EXPECT_EQ(wrong_channels.channels()[1][10], 123.0f);
  EXPECT_EQ(aec.GetMetrics().render_underruns, 0);
  // An unsupported rate yields no canceller, so callers of the factory have to check for null.
  EXPECT_EQ(EchoCancellerFactory().Create(44100, 1, 1), nullptr);
}

}  // namespace
}  // namespace webrtc
