// Cost of the OM-LSA noise suppressor per second of mono audio at 16 and
// 48 kHz, as a fraction of real time, beside the platform's own suppressor
// (the one it replaces, at its strongest level) and, for scale, the speexdsp
// preprocessor's noise suppression, on the same input in the same run; and
// the SNR gain of each on tone bursts in white noise. The last line is the
// geometric mean over both rates of ours / the platform suppressor in time
// per second of audio (below 1: ours is cheaper).

#include <speex/speex_preprocess.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "modules/audio_processing/impl/noise_suppressor.h"
#include "modules/audio_processing/om_lsa/noise_suppressor_lsa.h"
#include "rtc_base/logging.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kToneHz = 1000.0;
constexpr int kSeconds = 8;  // SNR measurement length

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

// Bursts of a tone at 4000 (400 ms on, 400 ms off, as speech would come:
// minima tracking takes a steady tone for noise) plus uniform white noise
// of amplitude 2000.
constexpr double kBurstSeconds = 0.4;

std::vector<float> NoisyToneBursts(int rate, int seconds) {
  std::vector<float> out(static_cast<size_t>(rate) * seconds);
  const size_t burst = static_cast<size_t>(rate * kBurstSeconds);
  uint32_t state = 12345;
  for (size_t i = 0; i < out.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(state >> 8) / (1u << 24) * 2.0 - 1.0) * 2000.0;
    const double tone = (i / burst) % 2 == 0 ? 4000.0 * std::sin(2.0 * kPi * kToneHz * i / rate) : 0.0;
    out[i] = static_cast<float>(std::round(tone + noise));
  }
  return out;
}

using BlockProcessor = std::function<void(float*, size_t)>;

BlockProcessor MakeOurs(int rate) {
  auto ns = std::make_shared<webrtc::NoiseSuppressorLsa>(rate, 1, g_table_path);
  if (!ns->IsOk())
    return nullptr;
  return [ns](float* block, size_t n) {
    float* channels[] = {block};
    ns->Process(channels, 1, n);
  };
}

BlockProcessor MakePlatform(int rate) {
  auto ns = std::make_shared<webrtc::NoiseSuppressor>(webrtc::NoiseSuppressor::Level::kVeryHigh,
                                                      rate, 1);
  return [ns](float* block, size_t n) { ns->Process(block, n, 0); };
}

BlockProcessor MakeSpeex(int rate) {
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
      (*pcm)[i] = static_cast<spx_int16_t>(std::max(-32768.0f, std::min(32767.0f, samples[i])));
    speex_preprocess_run(st.get(), pcm->data());
    for (size_t i = 0; i < n; ++i)
      samples[i] = (*pcm)[i];
  };
}

// Tone power inside the bursts over noise power between them, each taken
// 100 ms clear of the edges so that neither processor's delay matters.
double BurstSnrDb(const std::vector<float>& s, int rate) {
  const size_t burst = static_cast<size_t>(rate * kBurstSeconds);
  const size_t margin = static_cast<size_t>(rate) / 10;
  double tone_power = 0.0;
  double noise_power = 0.0;
  size_t bursts = 0;
  size_t noise_samples = 0;
  for (size_t start = 2 * burst * 2; start + 2 * burst <= s.size(); start += 2 * burst) {
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = start + margin; i < start + burst - margin; ++i) {
      const double ph = 2.0 * kPi * kToneHz * i / rate;
      const double a = std::sin(ph), b = std::cos(ph), y = s[i];
      ss += a * a; cc += b * b; sc += a * b; ys += y * a; yc += y * b;
    }
    const double det = ss * cc - sc * sc;
    const double ka = (ys * cc - yc * sc) / det, kb = (yc * ss - ys * sc) / det;
    tone_power += (ka * ka + kb * kb) / 2.0;
    ++bursts;
    for (size_t i = start + burst + margin; i < start + 2 * burst - margin; ++i) {
      noise_power += double(s[i]) * s[i];
      ++noise_samples;
    }
  }
  return 10.0 * std::log10((tone_power / bursts) / std::max(noise_power / noise_samples, 1e-9));
}

// SNR gain in dB once both have settled (the first two burst periods are
// left out).
double SnrGainDb(const BlockProcessor& process, int rate) {
  if (!process)
    return NAN;
  const std::vector<float> input = NoisyToneBursts(rate, kSeconds);
  std::vector<float> out = input;
  const size_t block = static_cast<size_t>(rate / 100);
  for (size_t start = 0; start + block <= out.size(); start += block)
    process(out.data() + start, block);
  return BurstSnrDb(out, rate) - BurstSnrDb(input, rate);
}

void RunOneSecond(benchmark::State& state, const BlockProcessor& process, int rate) {
  if (!process) {
    state.SkipWithError("suppressor creation failed");
    return;
  }
  const std::vector<float> second = NoisyToneBursts(rate, 1);
  const size_t block = static_cast<size_t>(rate / 100);
  std::vector<float> buffer(block);
  for (auto _ : state) {
    for (size_t start = 0; start + block <= second.size(); start += block) {
      std::copy(second.begin() + start, second.begin() + start + block, buffer.begin());
      process(buffer.data(), block);
      benchmark::DoNotOptimize(buffer[0]);
    }
  }
}

void BM_OmLsaOurs(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  RunOneSecond(state, MakeOurs(rate), rate);
}

void BM_OmLsaReference(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  RunOneSecond(state, MakePlatform(rate), rate);
}

void BM_Speex(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  RunOneSecond(state, MakeSpeex(rate), rate);
}

BENCHMARK(BM_OmLsaOurs)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OmLsaReference)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Speex)->Arg(16000)->Arg(48000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps each run's real time per iteration (one second of audio) in seconds.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration)
        continue;
      const std::string name = run.benchmark_name();
      seconds[name.substr(0, name.find("/min_time"))] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  benchmark::Initialize(&argc, argv);

  std::string dir = (std::filesystem::temp_directory_path() / "om_lsa_bench_XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr || !WriteGainTable(dir + "/gains.bin")) {
    printf("cannot write the gain table\n");
    printf("om_lsa_suppressor: ours/reference = nan\n");
    return 1;
  }
  g_table_path = dir + "/gains.bin";

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  double log_ratio_sum = 0.0;
  int rates_measured = 0;
  for (int rate : {16000, 48000}) {
    const std::string arg = "/" + std::to_string(rate);
    auto& s = reporter.seconds;
    const double ours = s.count("BM_OmLsaOurs" + arg) ? s["BM_OmLsaOurs" + arg] : NAN;
    const double reference = s.count("BM_OmLsaReference" + arg) ? s["BM_OmLsaReference" + arg] : NAN;
    const double speex = s.count("BM_Speex" + arg) ? s["BM_Speex" + arg] : NAN;
    const double snr_ours = SnrGainDb(MakeOurs(rate), rate);
    const double snr_reference = SnrGainDb(MakePlatform(rate), rate);
    const double snr_speex = SnrGainDb(MakeSpeex(rate), rate);
    printf("%d Hz mono: fraction of real time ours %.5f, platform %.5f, speexdsp %.5f; "
           "SNR gain ours %.1f dB, platform %.1f dB, speexdsp %.1f dB\n",
           rate, ours, reference, speex, snr_ours, snr_reference, snr_speex);
    if (ours > 0 && reference > 0) {
      log_ratio_sum += std::log(ours / reference);
      ++rates_measured;
    }
  }
  std::filesystem::remove_all(dir);
  if (rates_measured == 2)
    printf("om_lsa_suppressor: ours/reference = %.2f\n", std::exp(log_ratio_sum / 2));
  else
    printf("om_lsa_suppressor: ours/reference = nan\n");
  return 0;
}
