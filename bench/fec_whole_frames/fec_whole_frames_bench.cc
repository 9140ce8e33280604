// Frames that arrive whole between two engines' Calls over the seeded link
// simulator, with CRs FEC, with FlexFEC and with NACK alone, at the same
// seeded 10% and 20% loss (every kind with NACK as well). Each run is one
// iteration: the numbers are frame counts, not times. The reference is
// NACK alone; the last line is CRs FEC's whole-frame rate over it, over
// both losses.

#include <cstdio>
#include <map>
#include <utility>

#include "benchmark/benchmark.h"
#include "rtc_base/logging.h"
#include "test/fec_harness/fec_harness.h"

namespace {

constexpr int kNack = 0;
constexpr int kFlexfec = 2;
constexpr int kCrsfec = 3;
constexpr int kLosses[] = {10, 20};
constexpr uint64_t kSeed = 7;
constexpr int kFrames = 300;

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
  webrtc::FecHarnessResult result;
  for (auto _ : state)
    result = webrtc::RunFecHarness(config);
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

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::LogToDebug(rtc::LS_ERROR);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::map<int, std::pair<int, int>> totals;  // kind -> (whole, sent)
  printf("\n");
  for (int loss : kLosses) {
    for (int kind : {kNack, kFlexfec, kCrsfec}) {
      auto it = Results().find({kind, loss});
      if (it == Results().end())
        continue;
      const webrtc::FecHarnessResult& r = it->second;
      printf("loss %d%% %-7s whole-frame rate %.3f (%s)\n", loss, KindName(kind),
             r.whole_frame_rate(), r.ToString().c_str());
      totals[kind].first += r.frames_whole;
      totals[kind].second += r.frames_sent;
    }
  }
  auto rate = [&](int kind) {
    const auto& t = totals[kind];
    return t.second == 0 ? 0.0 : static_cast<double>(t.first) / t.second;
  };
  printf("whole-frame rate over both losses: crsfec %.3f, flexfec %.3f, nack %.3f\n",
         rate(kCrsfec), rate(kFlexfec), rate(kNack));
  if (rate(kNack) > 0)
    printf("fec_whole_frames: ours/reference = %.3f\n", rate(kCrsfec) / rate(kNack));
  else
    printf("fec_whole_frames: ours/reference = nan\n");
  return 0;
}
