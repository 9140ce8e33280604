// Frames that arrive whole between two engines' Calls over the seeded link
// simulator, with CRs FEC against FlexFEC (the FEC a user of such an
// engine would otherwise pick), NACK alone printed beside, at the same
// seeded 10% and 20% loss (each FEC kind with NACK as well). Both FEC
// kinds are driven by the same protection controller; each one's
// overhead (FEC packets per media packet) is printed, and the comparison
// takes only the losses where the two overheads are within
// kOverheadTolerance of each other. When FEC repairs arrive, after the
// rebuilt packet first left the sender, is printed against the playout
// deadline. Each case is one iteration of several runs, the median run
// standing for it: the numbers are counts, not times.
//
// Beside it, for audio, how many packets NACK alone repaired at 40 and
// 120 ms round trips.
//
// The last line is CRs FEC's whole-frame rate over FlexFEC's (above 1:
// CRs FEC delivers more frames in time).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "rtc_base/logging.h"
#include "test/fec_harness/audio_fec_harness.h"
#include "test/fec_harness/fec_harness.h"

namespace {

constexpr int kNack = 0;
constexpr int kFlexfec = 2;
constexpr int kCrsfec = 3;
constexpr int kLosses[] = {10, 20};
constexpr uint64_t kSeed = 7;
constexpr int kFrames = 300;
constexpr int kRuns = 3;
// Overheads, in FEC packets per media packet, count as the same within this.
constexpr double kOverheadTolerance = 0.05;
constexpr int kAudioOneWayDelaysMs[] = {20, 60};
constexpr int kAudioLoss = 10;
constexpr int kAudioSeconds = 10;

// (kind, loss) -> result of the last run.
std::map<std::pair<int, int>, webrtc::FecHarnessResult>& Results() {
  static auto* results = new std::map<std::pair<int, int>, webrtc::FecHarnessResult>();
  return *results;
}

void BM_WholeFrames(benchmark::State& state) {
  webrtc::FecHarnessConfig config;
  config.fec_kind = static_cast<int>(state.range(0));
  config.loss_percent = static_cast<int>(state.range(1));
  config.seed = kSeed;
  config.frames = kFrames;
  // The engine's threads make runs differ (by more than a tenth at 20%
  // loss): the run with the median whole-frame rate stands for the case.
  std::vector<webrtc::FecHarnessResult> runs;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i)
      runs.push_back(webrtc::RunFecHarness(config));
  }
  std::sort(runs.begin(), runs.end(),
            [](const webrtc::FecHarnessResult& a, const webrtc::FecHarnessResult& b) {
              return a.whole_frame_rate() < b.whole_frame_rate();
            });
  const webrtc::FecHarnessResult result = runs[runs.size() / 2];
  Results()[{config.fec_kind, config.loss_percent}] = result;
  state.counters["frames_sent"] = result.frames_sent;
  state.counters["frames_whole"] = result.frames_whole;
  state.counters["whole_rate"] = result.whole_frame_rate();
  state.counters["recovered"] = static_cast<double>(result.recovered_packets);
  state.counters["fec_packets"] = static_cast<double>(result.fec_packets_sent);
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int loss : kLosses) {
    for (int kind : {kNack, kFlexfec, kCrsfec})
      b->Args({kind, loss});
  }
}

BENCHMARK(BM_WholeFrames)->Apply(Cases)->Iterations(1)->Unit(benchmark::kMillisecond);

const char* KindName(int kind) {
  return kind == kCrsfec ? "crsfec" : kind == kFlexfec ? "flexfec" : "nack";
}

double Overhead(const webrtc::FecHarnessResult& r) {
  return r.media_packets_sent == 0
             ? 0.0
             : static_cast<double>(r.fec_packets_sent) / static_cast<double>(r.media_packets_sent);
}

// NACK alone on audio: how many lost packets its resends repaired.
void PrintAudioNack() {
  for (int one_way : kAudioOneWayDelaysMs) {
    webrtc::AudioFecHarnessConfig config;
    config.fec_kind = kNack;
    config.loss_percent = kAudioLoss;
    config.seed = kSeed;
    config.seconds = kAudioSeconds;
    config.one_way_delay_ms = one_way;
    const webrtc::AudioFecHarnessResult r = webrtc::RunAudioFecHarness(config);
    printf("audio, NACK alone, %d%% loss, round trip %d ms: %u requests, %u packets repaired by "
           "resends; %llu of %llu packets arrived, %llu within %d ms\n",
           kAudioLoss, 2 * one_way, r.nacks_sent, r.retransmitted_packets,
           static_cast<unsigned long long>(r.packets_arrived),
           static_cast<unsigned long long>(r.packets_sent),
           static_cast<unsigned long long>(r.packets_whole), config.deadline_ms);
  }
}

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const int deadline_ms = webrtc::FecHarnessConfig().deadline_ms;
  printf("\n");
  std::map<int, std::pair<int, int>> compared;  // kind -> (whole, sent) where overheads match
  for (int loss : kLosses) {
    for (int kind : {kNack, kFlexfec, kCrsfec}) {
      auto it = Results().find({kind, loss});
      if (it == Results().end())
        continue;
      const webrtc::FecHarnessResult& r = it->second;
      printf("loss %d%% %-7s whole-frame rate %.3f, overhead %.0f%% (%s)\n", loss, KindName(kind),
             r.whole_frame_rate(), 100.0 * Overhead(r), r.ToString().c_str());
    }
    auto flex = Results().find({kFlexfec, loss});
    auto crs = Results().find({kCrsfec, loss});
    if (flex == Results().end() || crs == Results().end())
      continue;
    for (const auto* r : {&crs->second, &flex->second}) {
      const bool crs_kind = r == &crs->second;
      printf("loss %d%% %-7s repairs arrive %lld ms on average, %lld ms at most, after the "
             "packet first left (playout deadline %d ms)\n",
             loss, crs_kind ? "crsfec" : "flexfec",
             static_cast<long long>(r->recovery_delay_avg_ms),
             static_cast<long long>(r->recovery_delay_max_ms), deadline_ms);
    }
    const bool same = std::fabs(Overhead(crs->second) - Overhead(flex->second)) <= kOverheadTolerance;
    printf("loss %d%%: overheads crsfec %.0f%%, flexfec %.0f%%: %s\n", loss,
           100.0 * Overhead(crs->second), 100.0 * Overhead(flex->second),
           same ? "the same, compared" : "not the same, left out of the comparison");
    if (same) {
      for (const auto* r : {&crs->second, &flex->second}) {
        auto& t = compared[r == &crs->second ? kCrsfec : kFlexfec];
        t.first += r->frames_whole;
        t.second += r->frames_sent;
      }
    }
  }
  PrintAudioNack();
  auto rate = [&](int kind) {
    const auto& t = compared[kind];
    return t.second == 0 ? 0.0 : static_cast<double>(t.first) / t.second;
  };
  printf("compared: whole-frame rate (frames decoded within %d ms), CRs FEC over FlexFEC at the "
         "same overhead: %.3f / %.3f (higher is better)\n",
         deadline_ms, rate(kCrsfec), rate(kFlexfec));
  if (rate(kFlexfec) > 0)
    printf("fec_whole_frames: ours/reference = %.3f\n", rate(kCrsfec) / rate(kFlexfec));
  else
    printf("fec_whole_frames: ours/reference = nan\n");
  return 0;
}
