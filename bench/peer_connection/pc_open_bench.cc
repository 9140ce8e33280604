// Time from SetRemoteDescription(answer) to an open data channel, two of our
// peers over loopback, against aiortc to aiortc in the same run.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/peer_connection/pc_bench_util.h"
#include "benchmark/benchmark.h"
#include "rtc_base/ssl_init.h"

namespace {

std::vector<double>* g_times = nullptr;

void BM_OurOpenTime(benchmark::State& state) {
  auto factory = webrtc::bench::LoopbackFactory();
  for (auto _ : state) {
    webrtc::bench::Pair pair;
    if (!pair.Connect(factory.get())) {
      state.SkipWithError("connect failed");
      break;
    }
    state.SetIterationTime(pair.open_ms / 1000.0);
    g_times->push_back(pair.open_ms);
  }
}
BENCHMARK(BM_OurOpenTime)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  rtc::InitializeSSL();
  std::vector<double> times;
  g_times = &times;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Json::Value ref = webrtc::bench::RunAiortcReference(10, 1024 * 1024);
  double ours = -1;
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    ours = times[times.size() / 2];
  }
  double reference = ref.isObject() ? ref.get("open_ms", -1).asDouble() : -1;
  printf("open time (median ms): ours %.1f, aiortc %.1f\n", ours, reference);
  if (ours > 0 && reference > 0) {
    printf("pc_open_time: ours/reference = %.2f\n", ours / reference);
  } else {
    printf("pc_open_time: ours/reference = nan\n");
  }
  return 0;
}
