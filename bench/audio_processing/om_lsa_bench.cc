// The OM-LSA noise suppressor against the desktop audio stack's (Debian's
// webrtc-audio-processing, in a program of its own, at its strongest
// level, whose floor is nearest our 0.1 gain floor), with the speexdsp
// preprocessor's denoiser beside them, on the same noisy voiced speech at
// 16 and 48 kHz, 10 ms blocks of mono.
//
// Reported per rate: CPU seconds per second of audio (median of several
// whole runs taken in turn, thread time, measured the same way for each)
// and the SNR
// gain. What each suppressor makes of the speech and of the noise is
// parted by phase inversion: it runs once on speech + noise and once on
// speech - noise; half the sum of the outputs is its speech, half the
// difference its noise. The last line is the geometric mean over both
// rates of ours / the reference in CPU time (below 1: ours is cheaper).

#include <speex/speex_preprocess.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/common/apm_reference.h"
#include "bench/common/cpu_in_turns.h"
#include "bench/common/summary_reporter.h"
#include "modules/audio_processing/om_lsa/noise_suppressor_lsa.h"
#include "rtc_base/logging.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kSeconds = 8;
// Measured after the first seconds, once every suppressor has learnt the
// noise.
constexpr int kSettleSeconds = 2;
constexpr double kSpeechRms = 3000.0;
constexpr double kInputSnrDb = 5.0;
constexpr int kCpuRepeats = 5;
// webrtc-audio-processing's strongest level (0 low .. 3 very high).
constexpr int kReferenceLevel = 3;

std::string g_table_path;  // the gain table written at start-up

// OM-LSA final gains G_H1^p * 0.1^(1-p), G_H1 capped at 1.
bool WriteGainTable(const std::string& path) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  std::vector<uint8_t> bytes(700000 * 4);
  for (size_t i = 0; i < 700000; ++i) {
    const double p = static_cast<double>(i / 7000 + 1) / 100.0;
    const double g = std::max(std::min(static_cast<double>(i % 7000) / 100.0, 1.0), 0.1);
    const uint32_t v = static_cast<uint32_t>(std::pow(g, p) * std::pow(0.1, 1.0 - p) * 16384.0);
    for (int b = 0; b < 4; ++b)
      bytes[4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  fclose(file);
  return ok;
}

uint64_t g_rng = 12345;
double Uniform() {
  g_rng = g_rng * 6364136223846793005ull + 1442695040888963407ull;
  return (static_cast<double>(g_rng >> 11) + 0.5) / 9007199254740992.0;
}

void ScaleTo(std::vector<float>* x, double rms) {
  double sum = 0;
  for (float v : *x)
    sum += double(v) * v;
  const double gain = sum > 0 ? rms / std::sqrt(sum / x->size()) : 0;
  for (float& v : *x)
    v = static_cast<float>(v * gain);
}

// Voiced syllables: harmonics of a pitch that moves from syllable to
// syllable, falling in level with frequency, under a raised-cosine
// envelope, 250 ms each with 150 ms pauses between.
std::vector<float> VoicedSpeech(int rate, int seconds) {
  std::vector<float> out(static_cast<size_t>(rate) * seconds, 0.0f);
  const size_t syllable = static_cast<size_t>(rate * 0.25);
  const size_t period = static_cast<size_t>(rate * 0.4);
  for (size_t start = 0, k = 0; start + syllable <= out.size(); start += period, ++k) {
    const double f0 = 110.0 + 15.0 * static_cast<double>((k * 7) % 6);
    for (size_t i = 0; i < syllable; ++i) {
      const double t = static_cast<double>(i) / rate;
      const double pitch = f0 * (1.0 + 0.1 * t);
      const double envelope = 0.5 - 0.5 * std::cos(2.0 * kPi * i / syllable);
      double v = 0;
      for (int h = 1; pitch * h < 4000.0; ++h)
        v += std::sin(2.0 * kPi * pitch * h * t + h) / h;
      out[start + i] = static_cast<float>(envelope * v);
    }
  }
  ScaleTo(&out, kSpeechRms);
  return out;
}

std::vector<float> WhiteNoise(size_t n, double rms) {
  std::vector<float> out(n);
  for (float& v : out)
    v = static_cast<float>(std::sqrt(-2.0 * std::log(Uniform())) * std::cos(2.0 * kPi * Uniform()));
  ScaleTo(&out, rms);
  return out;
}

std::vector<float> Mix(const std::vector<float>& a, const std::vector<float>& b, float sign) {
  std::vector<float> out(a.size());
  for (size_t i = 0; i < a.size(); ++i)
    out[i] = std::round(std::clamp(a[i] + sign * b[i], -32768.0f, 32767.0f));
  return out;
}

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A suppressor: its output for `in`, and with `cpu` the CPU seconds of the
// run.
using Suppressor =
    std::function<bool(int rate, const std::vector<float>& in, std::vector<float>* out, double* cpu)>;

// Runs `make` then 10 ms blocks through what it made, timed.
template <typename Make>
bool InBlocks(Make make, int rate, const std::vector<float>& in, std::vector<float>* out,
              double* cpu) {
  const size_t block = static_cast<size_t>(rate / 100);
  auto process = make();
  if (!process)
    return false;
  std::vector<float> samples = in;
  const double start = ThreadCpuSeconds();
  for (size_t at = 0; at + block <= samples.size(); at += block)
    process(samples.data() + at, block);
  if (cpu != nullptr)
    *cpu = ThreadCpuSeconds() - start;
  *out = std::move(samples);
  return true;
}

bool Ours(int rate, const std::vector<float>& in, std::vector<float>* out, double* cpu) {
  auto make = [rate]() -> std::function<void(float*, size_t)> {
    auto ns = std::make_shared<webrtc::NoiseSuppressorLsa>(rate, 1, g_table_path);
    if (!ns->IsOk())
      return nullptr;
    return [ns](float* block, size_t n) {
      float* channels[] = {block};
      ns->Process(channels, 1, n);
    };
  };
  return InBlocks(make, rate, in, out, cpu);
}

bool Reference(int rate, const std::vector<float>& in, std::vector<float>* out, double* cpu) {
  double seconds = 0;
  if (!zelk::bench::ApmSuppressNoise(rate, kReferenceLevel, in, 1, out, &seconds))
    return false;
  if (cpu != nullptr)
    *cpu = seconds;
  return true;
}

bool Speex(int rate, const std::vector<float>& in, std::vector<float>* out, double* cpu) {
  auto make = [rate]() -> std::function<void(float*, size_t)> {
    const int block = rate / 100;
    std::shared_ptr<SpeexPreprocessState> st(speex_preprocess_state_init(block, rate),
                                             speex_preprocess_state_destroy);
    if (!st)
      return nullptr;
    int on = 1;
    speex_preprocess_ctl(st.get(), SPEEX_PREPROCESS_SET_DENOISE, &on);
    auto pcm = std::make_shared<std::vector<spx_int16_t>>(block);
    return [st, pcm](float* samples, size_t n) {
      for (size_t i = 0; i < n; ++i)
        (*pcm)[i] = static_cast<spx_int16_t>(std::clamp(samples[i], -32768.0f, 32767.0f));
      speex_preprocess_run(st.get(), pcm->data());
      for (size_t i = 0; i < n; ++i)
        samples[i] = (*pcm)[i];
    };
  };
  return InBlocks(make, rate, in, out, cpu);
}

double Power(const std::vector<float>& x, size_t from) {
  double sum = 0;
  for (size_t i = from; i < x.size(); ++i)
    sum += double(x[i]) * x[i];
  return sum / std::max<size_t>(1, x.size() - from);
}

struct Figures {
  bool ok = false;
  double snr_gain_db = NAN;
  double speech_kept_db = NAN;  // speech out over in
  double cpu_per_second = NAN;
};

Figures Measure(int rate, const Suppressor& run) {
  Figures f;
  const std::vector<float> speech = VoicedSpeech(rate, kSeconds);
  g_rng = 777;  // the same noise for every suppressor
  const double noise_rms = kSpeechRms * std::pow(10.0, -kInputSnrDb / 20.0);
  const std::vector<float> noise = WhiteNoise(speech.size(), noise_rms);
  std::vector<float> plus, minus;
  if (!run(rate, Mix(speech, noise, 1.0f), &plus, nullptr) ||
      !run(rate, Mix(speech, noise, -1.0f), &minus, nullptr))
    return f;
  std::vector<float> speech_out(plus.size()), noise_out(plus.size());
  for (size_t i = 0; i < plus.size(); ++i) {
    speech_out[i] = 0.5f * (plus[i] + minus[i]);
    noise_out[i] = 0.5f * (plus[i] - minus[i]);
  }
  const size_t from = static_cast<size_t>(rate) * kSettleSeconds;
  const double snr_in = 10.0 * std::log10(Power(speech, from) / Power(noise, from));
  const double snr_out = 10.0 * std::log10(Power(speech_out, from) / Power(noise_out, from));
  f.snr_gain_db = snr_out - snr_in;
  f.speech_kept_db = 10.0 * std::log10(Power(speech_out, from) / Power(speech, from));
  f.ok = true;
  return f;
}

// CPU seconds per second of audio of each suppressor, from kCpuRepeats
// runs of each taken in turn, so that the machine's load falls on all
// alike; the median of each.
std::vector<double> CpuPerSecond(int rate, const std::vector<Suppressor>& runs) {
  const std::vector<float> speech = VoicedSpeech(rate, kSeconds);
  g_rng = 777;
  const std::vector<float> in =
      Mix(speech, WhiteNoise(speech.size(), kSpeechRms * std::pow(10.0, -kInputSnrDb / 20.0)),
          1.0f);
  std::vector<float> out;
  return zelk::bench::MedianCpuPerSecondInTurns(
      runs.size(), kCpuRepeats, kSeconds, [&](size_t c, double* cpu) {
        return runs[c](rate, in, &out, cpu);
      });
}

void Print(const char* name, const Figures& f) {
  if (f.ok)
    printf("  %-24s CPU %.5f s/s  SNR gain %+5.1f dB  speech kept %+5.1f dB\n", name,
           f.cpu_per_second, f.snr_gain_db, f.speech_kept_db);
  else
    printf("  %-24s failed\n", name);
}

}  // namespace

int main() {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  std::string dir = (std::filesystem::temp_directory_path() / "om_lsa_bench_XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr || !WriteGainTable(dir + "/gains.bin")) {
    printf("cannot write the gain table\n");
    printf("om_lsa_suppressor: ours/reference = nan\n");
    return 1;
  }
  g_table_path = dir + "/gains.bin";

  std::vector<double> ratios;
  for (int rate : {16000, 48000}) {
    printf("%d Hz mono, voiced speech in white noise at %.0f dB SNR:\n", rate, kInputSnrDb);
    Figures ours = Measure(rate, Ours);
    Figures reference = Measure(rate, Reference);
    Figures speex = Measure(rate, Speex);
    const std::vector<double> cpu = CpuPerSecond(rate, {Ours, Reference, Speex});
    ours.cpu_per_second = cpu[0];
    reference.cpu_per_second = cpu[1];
    speex.cpu_per_second = cpu[2];
    Print("ours (OM-LSA)", ours);
    Print("webrtc-audio-processing", reference);
    Print("speexdsp", speex);
    if (ours.ok && reference.ok && ours.cpu_per_second > 0 && reference.cpu_per_second > 0) {
      ratios.push_back(ours.cpu_per_second / reference.cpu_per_second);
    }
  }
  std::filesystem::remove_all(dir);
  printf("compared: CPU time per second of audio, ours over webrtc-audio-processing's noise "
         "suppressor, geometric mean over 16 and 48 kHz (lower is better)\n");
  zelk::bench::PrintRatio("om_lsa_suppressor", zelk::bench::GeometricMean(ratios, 2), 1.0);
  return 0;
}
