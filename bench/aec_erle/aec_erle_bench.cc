// Echo return loss enhancement of our block-based echo canceller against
// speexdsp's echo canceller (with its preprocessor's residual echo
// suppression, as speexdsp is meant to be used) on the same far-end signal and the same synthetic
// echo path, plus the cost of each per second of audio and how much of the
// near end each keeps in double talk (so that muting cannot pass for echo
// removal). The last line is ours / reference of the ERLE in dB at 16 kHz
// (above 1: ours removes more).

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "modules/audio_processing/aec/aec_test_util.h"
#include "rtc_base/logging.h"

namespace {

using webrtc::aec_test::EchoOf;
using webrtc::aec_test::EnergyDb;
using webrtc::aec_test::RoomResponse;
using webrtc::aec_test::SpeechLikeNoise;

constexpr int kSeconds = 20;
constexpr double kEchoDelaySeconds = 0.06;
constexpr float kEchoGain = 0.5f;
constexpr float kFarEndRms = 3000.0f;
constexpr float kMicNoiseRms = 5.0f;
// Measured over the last seconds, once both have converged.
constexpr int kMeasureSeconds = 10;

struct Scenario {
  int rate;
  std::vector<float> render;
  std::vector<float> capture;
  std::vector<float> near_end;  // what of the capture is near-end speech
};

// `near_end_from`: the near end talks from this second on (never if past
// the end).
// `nonlinear`: the loudspeaker clips softly, which no linear filter models.
Scenario MakeScenario(int rate, int seconds, int near_end_from = 1 << 20, bool nonlinear = false) {
  Scenario s;
  s.rate = rate;
  const size_t n = static_cast<size_t>(rate) * seconds;
  s.render = SpeechLikeNoise(rate, n, kFarEndRms, 1);
  std::vector<float> played = s.render;
  if (nonlinear)
    for (float& v : played)
      v = 6000.0f * std::tanh(v / 6000.0f);
  s.capture = EchoOf(played, static_cast<size_t>(rate * kEchoDelaySeconds),
                     RoomResponse(rate, 20, 2), kEchoGain);
  const std::vector<float> noise = SpeechLikeNoise(rate, n, kMicNoiseRms, 80);
  s.near_end = SpeechLikeNoise(rate, n, 1000.0f, 90);
  const size_t talk = std::min(n, static_cast<size_t>(rate) * near_end_from);
  std::fill(s.near_end.begin(), s.near_end.begin() + talk, 0.0f);
  for (size_t i = 0; i < n; ++i)
    s.capture[i] =
        std::round(std::clamp(s.capture[i] + noise[i] + s.near_end[i], -32768.0f, 32767.0f));
  for (float& v : s.render)
    v = std::round(std::clamp(v, -32768.0f, 32767.0f));
  return s;
}

using Canceller = std::function<std::vector<float>(const Scenario&)>;

std::vector<float> RunOurs(const Scenario& s) {
  webrtc::aec_test::Harness h(s.rate);
  return h.Run(s.render, s.capture);
}

// speexdsp with a filter covering the delay plus the room (200 ms), with or
// without its preprocessor's residual echo suppression.
std::vector<float> RunSpeex(const Scenario& s, bool residual_suppression) {
  const int frame = s.rate / 100;
  const int tail = s.rate / 5;
  SpeexEchoState* echo = speex_echo_state_init(frame, tail);
  int rate = s.rate;
  speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  SpeexPreprocessState* pre = speex_preprocess_state_init(frame, s.rate);
  // Its residual echo suppression works through the denoiser's gains, so
  // the denoiser is on (ours also lowers the room noise while it
  // suppresses echo).
  int on = 1;
  speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
  speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
  std::vector<spx_int16_t> play(frame), rec(frame), out16(frame);
  std::vector<float> out(s.capture.size(), 0.0f);
  for (size_t start = 0; start + frame <= s.capture.size(); start += frame) {
    for (int i = 0; i < frame; ++i) {
      play[i] = static_cast<spx_int16_t>(s.render[start + i]);
      rec[i] = static_cast<spx_int16_t>(s.capture[start + i]);
    }
    speex_echo_cancellation(echo, rec.data(), play.data(), out16.data());
    if (residual_suppression)
      speex_preprocess_run(pre, out16.data());
    for (int i = 0; i < frame; ++i)
      out[start + i] = out16[i];
  }
  speex_preprocess_state_destroy(pre);
  speex_echo_state_destroy(echo);
  return out;
}

std::vector<float> RunReference(const Scenario& s) { return RunSpeex(s, true); }
std::vector<float> RunReferenceLinear(const Scenario& s) { return RunSpeex(s, false); }

double ErleDb(const Scenario& s, const Canceller& run) {
  const std::vector<float> out = run(s);
  const size_t n = s.capture.size();
  const size_t from = n - static_cast<size_t>(s.rate) * kMeasureSeconds;
  return EnergyDb(s.capture, from, n) - EnergyDb(out, from, n);
}

// Near-end speech level in the output over its level at the microphone,
// in dB, while both ends talk (0 is ideal: a canceller that mutes the
// microphone would score very negative).
double NearEndRetentionDb(const Scenario& s, const Canceller& run, int from_seconds) {
  const std::vector<float> out = run(s);
  const size_t n = s.capture.size();
  const size_t from = static_cast<size_t>(s.rate) * (from_seconds + 1);
  return EnergyDb(out, from, n) - EnergyDb(s.near_end, from, n);
}

const Scenario& OneSecond(int rate) {
  static std::map<int, Scenario> cache;
  auto it = cache.find(rate);
  if (it == cache.end())
    it = cache.emplace(rate, MakeScenario(rate, 1)).first;
  return it->second;
}

void BM_AecOurs(benchmark::State& state) {
  const Scenario& s = OneSecond(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(RunOurs(s));
}

void BM_AecReference(benchmark::State& state) {
  const Scenario& s = OneSecond(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(RunReference(s));
}

BENCHMARK(BM_AecOurs)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AecReference)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  double ratio_16k = NAN;
  for (int rate : {16000, 48000}) {
    const Scenario s = MakeScenario(rate, kSeconds);
    const double ours = ErleDb(s, RunOurs);
    const double reference = ErleDb(s, RunReference);
    const double reference_linear = ErleDb(s, RunReferenceLinear);
    printf("%d Hz, echo path %.0f ms + 20 ms room, gain %.1f: ERLE ours %.1f dB, speexdsp %.1f dB "
           "(its linear filter alone %.1f dB)\n",
           rate, kEchoDelaySeconds * 1000.0, kEchoGain, ours, reference, reference_linear);
    if (rate == 16000 && reference > 0.0)
      ratio_16k = ours / reference;
  }
  const Scenario clipped = MakeScenario(16000, kSeconds, 1 << 20, true);
  printf("16000 Hz, softly clipping loudspeaker: ERLE ours %.1f dB, speexdsp %.1f dB\n",
         ErleDb(clipped, RunOurs), ErleDb(clipped, RunReference));
  // Double talk: the far end all along, the near end from second 10.
  const Scenario talk = MakeScenario(16000, kSeconds, kSeconds / 2);
  printf("16000 Hz double talk: near-end level kept ours %+.1f dB, speexdsp %+.1f dB\n",
         NearEndRetentionDb(talk, RunOurs, kSeconds / 2),
         NearEndRetentionDb(talk, RunReference, kSeconds / 2));
  printf("aec_erle: ours/reference = %.2f\n", ratio_16k);
  return 0;
}
