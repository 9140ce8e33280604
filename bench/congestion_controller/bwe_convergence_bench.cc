// Convergence of the send-side estimate to a rate limit on a simulated
// bottleneck (1 ms steps, no real time involved): seconds until the
// one-second mean target first reaches 85 % of the link. The reference is
// the time the ideal start-up of a probe-less estimator needs, an
// unbroken 8 % a second climb from the start rate to the same level,
// computed for the same cases in the same run. The last line is the ratio
// of the summed times (1.0: as fast as the ideal climb; above 1: slower).

#include <cmath>
#include <cstdio>
#include <vector>

#include "benchmark/benchmark.h"
#include "modules/congestion_controller/test/send_side_bwe_simulation.h"

namespace {

constexpr int64_t kStartBps = 300000;
constexpr int64_t kMaxRunMs = 120000;
constexpr double kLevel = 0.85;

struct Totals {
  double ours_s = 0;
  double reference_s = 0;
};
Totals g_totals;

double OursSeconds(int64_t capacity_bps) {
  webrtc::test::SendSideBweSimulation::Config config;
  config.link.capacity_bps = capacity_bps;
  config.controller.start_bitrate_bps = kStartBps;
  config.controller.max_bitrate_bps = 10000000;
  webrtc::test::SendSideBweSimulation sim(config);
  while (sim.now_ms() < kMaxRunMs) {
    sim.RunFor(1000);
    if (sim.TakeMeanTargetBps() >= kLevel * capacity_bps)
      return sim.now_ms() / 1000.0;
  }
  return kMaxRunMs / 1000.0;
}

double ReferenceSeconds(int64_t capacity_bps) {
  return std::log(kLevel * capacity_bps / kStartBps) / std::log(1.08);
}

void BM_BweConvergence(benchmark::State& state) {
  const int64_t capacity_bps = state.range(0);
  double ours = 0;
  for (auto _ : state)
    ours = OursSeconds(capacity_bps);
  const double reference = ReferenceSeconds(capacity_bps);
  state.counters["ours_s"] = ours;
  state.counters["reference_s"] = reference;
  g_totals.ours_s += ours;
  g_totals.reference_s += reference;
}
BENCHMARK(BM_BweConvergence)->Arg(1000000)->Arg(2000000)->Arg(4000000)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printf("simulated seconds to reach %.0f %% of the link from %lld bps: ours %.1f, ideal 8 %%/s climb %.1f\n",
         kLevel * 100, static_cast<long long>(kStartBps), g_totals.ours_s, g_totals.reference_s);
  if (g_totals.reference_s > 0)
    printf("bwe_convergence: ours/reference = %.2f\n", g_totals.ours_s / g_totals.reference_s);
  else
    printf("bwe_convergence: ours/reference = nan\n");
  return 0;
}
