// Our block-based echo canceller against the desktop audio stack's
// (Debian's webrtc-audio-processing, in a program of its own), with
// speexdsp's canceller and residual echo suppressor beside them, on the
// same far end, the same synthetic echo path and the same microphone with
// a -50 dBFS noise floor.
//
// What each does to the echo, the noise floor and the near end is
// separated by phase inversion: each canceller runs on the same signals
// with one part's sign turned (the noise, the near end, or the far end
// with its echo), and sums and differences of the outputs part what it
// left of the echo from what it made of the rest. So a canceller that
// mutes the microphone keeps no noise floor and no near end, and its own
// comfort noise does not count as echo left, rather than either passing
// for echo removal.
//
// Reported per rate and echo level, in dB: ERLE on the echo alone; the
// noise floor kept; the noise the canceller adds of its own and its whole
// output, each over the microphone's floor; the near end kept in double
// talk, and with the near end 12 dB louder; and CPU seconds per second of
// audio (median of several runs, the cancellers taking turns). The last line is ours / reference of the
// ERLE in dB at 16 kHz with the loud echo (above 1: ours removes more
// echo).

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/common/apm_reference.h"
#include "bench/common/cpu_in_turns.h"
#include "modules/audio_processing/aec/aec_test_util.h"
#include "rtc_base/logging.h"

namespace {

using webrtc::aec_test::EchoOf;
using webrtc::aec_test::EnergyDb;
using webrtc::aec_test::RoomResponse;
using webrtc::aec_test::SpeechLikeNoise;

constexpr int kSeconds = 20;
constexpr int kEchoDelayMs = 60;
// Two echo levels: a loud one (the echo about as loud as the far end, an
// echo return loss near 0 dB), the headline, and a typical one (about
// 10 dB of echo return loss).
constexpr float kEchoGains[] = {0.5f, 0.15f};
constexpr float kFarEndRms = 3000.0f;
constexpr float kNearEndRms = 1000.0f;
constexpr float kLoudNearEndGain = 4.0f;  // 12 dB louder
constexpr double kNoiseFloorDbfs = -50.0;
// Measured over the last seconds, once all have converged; the near end
// talks over the far end in them in the double-talk run.
constexpr int kMeasureSeconds = 8;
constexpr int kCpuRepeats = 5;
// Below this, of both the noise floor and the near end kept, a canceller
// mutes rather than cancels.
constexpr double kMutedDb = -20.0;

// A steady white noise floor at `dbfs` (full scale being a 32768 peak).
std::vector<float> NoiseFloor(size_t n, double dbfs, uint64_t seed) {
  const double rms = 32768.0 * std::pow(10.0, dbfs / 20.0);
  std::vector<float> out(n);
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  auto uniform = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
  };
  for (float& v : out)
    v = static_cast<float>(rms * std::sqrt(-2.0 * std::log(uniform())) *
                           std::cos(6.283185307179586 * uniform()));
  return out;
}

struct Signals {
  int rate = 0;
  std::vector<float> render;
  std::vector<float> echo;
  std::vector<float> noise;
  std::vector<float> near_end;  // zero but in the measured seconds
};

Signals MakeSignals(int rate, float echo_gain) {
  Signals s;
  s.rate = rate;
  const size_t n = static_cast<size_t>(rate) * kSeconds;
  s.render = SpeechLikeNoise(rate, n, kFarEndRms, 1);
  for (float& v : s.render)
    v = std::round(std::clamp(v, -32768.0f, 32767.0f));
  s.echo = EchoOf(s.render, static_cast<size_t>(rate) * kEchoDelayMs / 1000,
                  RoomResponse(rate, 20, 2), echo_gain);
  s.noise = NoiseFloor(n, kNoiseFloorDbfs, 80);
  s.near_end = SpeechLikeNoise(rate, n, kNearEndRms, 90);
  std::fill(s.near_end.begin(), s.near_end.end() - static_cast<size_t>(rate) * kMeasureSeconds,
            0.0f);
  return s;
}

// a + sign * b, on the microphone's 16-bit grid.
std::vector<float> Mix(const std::vector<float>& a, const std::vector<float>& b, float sign,
                       const std::vector<float>* c = nullptr) {
  std::vector<float> out(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    out[i] = std::round(
        std::clamp(a[i] + sign * b[i] + (c != nullptr ? (*c)[i] : 0.0f), -32768.0f, 32767.0f));
  return out;
}

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// One canceller: its output for render and capture, and the CPU seconds
// of the run (when `cpu` is given).
using Canceller = std::function<bool(int rate, const std::vector<float>& render,
                                     const std::vector<float>& capture, std::vector<float>* out,
                                     double* cpu)>;

template <typename Run>
bool Timed(Run run, std::vector<float>* out, double* cpu) {
  const double start = ThreadCpuSeconds();
  *out = run();
  if (cpu != nullptr)
    *cpu = ThreadCpuSeconds() - start;
  return true;
}

bool Ours(int rate, const std::vector<float>& render, const std::vector<float>& capture,
          std::vector<float>* out, double* cpu) {
  return Timed(
      [&] {
        webrtc::aec_test::Harness h(rate);
        return h.Run(render, capture);
      },
      out, cpu);
}

// The desktop stack's canceller, told the true delay.
bool Reference(int rate, const std::vector<float>& render, const std::vector<float>& capture,
               std::vector<float>* out, double* cpu) {
  double seconds = 0;
  if (!zelk::bench::ApmCancelEcho(rate, kEchoDelayMs, render, capture,
                                  1, out, &seconds))
    return false;
  if (cpu != nullptr)
    *cpu = seconds;
  return true;
}

// speexdsp with a filter covering the delay plus the room (200 ms) and its
// preprocessor's residual echo suppression (which works through the
// denoiser's gains, so the denoiser is on), as speexdsp is meant to be used.
std::vector<float> RunSpeex(int rate, const std::vector<float>& render,
                            const std::vector<float>& capture) {
  const int frame = rate / 100;
  SpeexEchoState* echo = speex_echo_state_init(frame, rate / 5);
  int r = rate;
  speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &r);
  SpeexPreprocessState* pre = speex_preprocess_state_init(frame, rate);
  int on = 1;
  speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
  speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
  std::vector<spx_int16_t> play(frame), rec(frame), out16(frame);
  std::vector<float> out(capture.size(), 0.0f);
  for (size_t start = 0; start + frame <= capture.size(); start += frame) {
    for (int i = 0; i < frame; ++i) {
      play[i] = static_cast<spx_int16_t>(render[start + i]);
      rec[i] = static_cast<spx_int16_t>(capture[start + i]);
    }
    speex_echo_cancellation(echo, rec.data(), play.data(), out16.data());
    speex_preprocess_run(pre, out16.data());
    for (int i = 0; i < frame; ++i)
      out[start + i] = out16[i];
  }
  speex_preprocess_state_destroy(pre);
  speex_echo_state_destroy(echo);
  return out;
}

bool Speex(int rate, const std::vector<float>& render, const std::vector<float>& capture,
           std::vector<float>* out, double* cpu) {
  return Timed([&] { return RunSpeex(rate, render, capture); }, out, cpu);
}

struct Figures {
  bool ok = false;
  double erle_db = NAN;        // echo in over echo left, echo alone
  double noise_kept_db = NAN;  // noise floor out over in
  double added_db = NAN;  // what it adds itself (comfort noise), over the floor
  double output_over_floor_db = NAN;  // whole output over the microphone's floor
  double near_kept_db = NAN;   // near end out over in, double talk
  double loud_near_kept_db = NAN;  // the same with the near end 12 dB louder
  double cpu_per_second = NAN;  // CPU seconds per second of audio
};

double Db(const std::vector<float>& x, size_t from, size_t to) { return EnergyDb(x, from, to); }

// Half the sum (sign +1) or half the difference (sign -1) of two outputs.
std::vector<float> Half(const std::vector<float>& a, const std::vector<float>& b, float sign) {
  std::vector<float> out(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    out[i] = 0.5f * (a[i] + sign * b[i]);
  return out;
}

std::vector<float> Negated(const std::vector<float>& x) {
  std::vector<float> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] = -x[i];
  return out;
}

Figures Measure(const Signals& s, const Canceller& run) {
  Figures f;
  const size_t n = s.render.size();
  const size_t from = n - static_cast<size_t>(s.rate) * kMeasureSeconds;
  // Echo only, three runs: y1 on (far end, echo + noise), y2 on (far end,
  // echo - noise), y3 on (-far end, -echo + noise). Half of y1 - y3 is
  // what is left of the echo, half of y1 - y2 what became of the noise,
  // and half of y2 + y3 what the canceller adds of its own (comfort
  // noise), which is neither.
  std::vector<float> y1, y2, y3;
  const std::vector<float> render_negated = Negated(s.render);
  const std::vector<float> echo_negated = Negated(s.echo);
  if (!run(s.rate, s.render, Mix(s.echo, s.noise, 1.0f), &y1, nullptr) ||
      !run(s.rate, s.render, Mix(s.echo, s.noise, -1.0f), &y2, nullptr) ||
      !run(s.rate, render_negated, Mix(echo_negated, s.noise, 1.0f), &y3, nullptr))
    return f;
  f.erle_db = Db(s.echo, from, n) - Db(Half(y1, y3, -1.0f), from, n);
  f.noise_kept_db = Db(Half(y1, y2, -1.0f), from, n) - Db(s.noise, from, n);
  f.added_db = Db(Half(y2, y3, 1.0f), from, n) - Db(s.noise, from, n);
  f.output_over_floor_db = Db(y1, from, n) - Db(s.noise, from, n);
  // Double talk: the near end with either sign, over echo and noise.
  std::vector<float> plus, minus;
  if (!run(s.rate, s.render, Mix(s.echo, s.near_end, 1.0f, &s.noise), &plus, nullptr) ||
      !run(s.rate, s.render, Mix(s.echo, s.near_end, -1.0f, &s.noise), &minus, nullptr))
    return f;
  f.near_kept_db = Db(Half(plus, minus, -1.0f), from, n) - Db(s.near_end, from, n);
  // And with the near end 12 dB louder, which a canceller that mutes
  // under a louder echo may let through.
  std::vector<float> loud = s.near_end;
  for (float& v : loud)
    v *= kLoudNearEndGain;
  if (!run(s.rate, s.render, Mix(s.echo, loud, 1.0f, &s.noise), &plus, nullptr) ||
      !run(s.rate, s.render, Mix(s.echo, loud, -1.0f, &s.noise), &minus, nullptr))
    return f;
  f.loud_near_kept_db = Db(Half(plus, minus, -1.0f), from, n) - Db(loud, from, n);
  f.ok = true;
  return f;
}

// CPU seconds per second of audio of each canceller, from kCpuRepeats runs
// of each on the echo alone taken in turn, so that the machine's load
// falls on all alike; the median of each.
std::vector<double> CpuPerSecond(const Signals& s, const std::vector<Canceller>& runs) {
  const std::vector<float> capture = Mix(s.echo, s.noise, 1.0f);
  std::vector<float> out;
  return zelk::bench::MedianCpuPerSecondInTurns(
      runs.size(), kCpuRepeats, kSeconds, [&](size_t c, double* cpu) {
        return runs[c](s.rate, s.render, capture, &out, cpu);
      });
}

void Print(const char* name, const Figures& f) {
  if (!f.ok) {
    printf("  %-26s failed\n", name);
    return;
  }
  printf("  %-24s ERLE %5.1f dB  floor kept %+6.1f dB  own noise %+6.1f dB  output %+6.1f dB  "
         "near end kept %+6.1f dB (12 dB louder %+6.1f dB)  CPU %.4f s/s%s\n",
         name, f.erle_db, f.noise_kept_db, f.added_db, f.output_over_floor_db, f.near_kept_db,
         f.loud_near_kept_db, f.cpu_per_second,
         // Floor and near end both gone: its ERLE is that of a muted microphone.
         f.noise_kept_db < kMutedDb && f.near_kept_db < kMutedDb ? "  (mutes the microphone)" : "");
}

}  // namespace

int main() {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  double ratio = NAN;
  for (float echo_gain : kEchoGains) {
    for (int rate : {16000, 48000}) {
      const Signals s = MakeSignals(rate, echo_gain);
      const size_t n = s.render.size();
      printf("%d Hz, echo path %d ms + 20 ms room, gain %.2f (echo return loss %.1f dB), "
             "microphone floor %.0f dBFS, near end %.1f dB below the echo:\n",
             rate, kEchoDelayMs, echo_gain, Db(s.render, 0, n) - Db(s.echo, 0, n),
             kNoiseFloorDbfs,
             Db(s.echo, n - static_cast<size_t>(rate) * kMeasureSeconds, n) -
                 Db(s.near_end, n - static_cast<size_t>(rate) * kMeasureSeconds, n));
      Figures ours = Measure(s, Ours);
      Figures reference = Measure(s, Reference);
      Figures speex = Measure(s, Speex);
      const std::vector<double> cpu = CpuPerSecond(s, {Ours, Reference, Speex});
      ours.cpu_per_second = cpu[0];
      reference.cpu_per_second = cpu[1];
      speex.cpu_per_second = cpu[2];
      Print("ours", ours);
      Print("webrtc-audio-processing", reference);
      Print("speexdsp", speex);
      if (ours.ok && reference.ok) {
        printf("  goals: ERLE %s the reference's, near end %s 1 dB of itself, "
               "CPU %.2fx the reference's (%s 1.5x)\n",
               ours.erle_db >= reference.erle_db ? "at least" : "below",
               std::fabs(ours.near_kept_db) <= 1.0 ? "within" : "not within",
               ours.cpu_per_second / reference.cpu_per_second,
               ours.cpu_per_second <= 1.5 * reference.cpu_per_second ? "at most" : "above");
        if (rate == 16000 && echo_gain == kEchoGains[0] && reference.erle_db > 0)
          ratio = ours.erle_db / reference.erle_db;
      }
    }
  }
  printf("compared: ERLE in dB on the echo alone at 16 kHz with the loud echo, ours over "
         "webrtc-audio-processing's (higher is better)\n");
  printf("aec_erle: ours/reference = %.2f\n", ratio);
  return 0;
}
