// Time from SetRemoteDescription(answer) to an open data channel, two of our
// peers over loopback, in one process and in two (the answer, candidates in
// its SDP, carried over a socket as users meet it), against aiortc to aiortc
// in the same run. Lower is better.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/peer_connection/pc_bench_util.h"
#include "bench/peer_connection/two_process_peer.h"
#include "benchmark/benchmark.h"
#include "rtc_base/ssl_init.h"

namespace {

// Single samples, kept for the medians main prints. Both pointers must be set before the
// benchmarks run, which use them unchecked.
std::vector<double>* g_times = nullptr;
std::vector<double>* g_two_process_times = nullptr;

void BM_OurOpenTime(benchmark::State& state) {
  auto factory = webrtc::bench::LoopbackFactory();
  for (auto _ : state) {
    // A new pair for each iteration, closed by its destructor before the next; the factory is
    // shared.
    webrtc::bench::Pair pair;
    if (!pair.Connect(factory.get())) {
      state.SkipWithError("connect failed");
      break;
    }
    // The library wants seconds: an open of 25 ms is reported as 0.025.
    state.SetIterationTime(pair.open_ms / 1000.0);
    g_times->push_back(pair.open_ms);
  }
}
BENCHMARK(BM_OurOpenTime)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_OurOpenTimeTwoProcesses(benchmark::State& state) {
  auto factory = webrtc::bench::LoopbackFactory();
  webrtc::bench::TwoProcessOfferer offerer;
  // One answerer process serves all the iterations, so its start-up is in no sample.
  if (!offerer.Start()) {
    state.SkipWithError("the answerer's process did not start");
    return;
  }
  for (auto _ : state) {
    webrtc::bench::Pair pair;
    bool ok = offerer.Connect(factory.get(), &pair);
    // Sent before the result is looked at, since the answerer holds its connection until it reads
    // this and only then takes another offer.
    offerer.Done();
    if (!ok) {
      state.SkipWithError("connect failed");
      break;
    }
    if (offerer.answer_text().find("a=candidate:") == std::string::npos) {
      state.SkipWithError("the answer carried no candidates");
      break;
    }
    state.SetIterationTime(pair.open_ms / 1000.0);
    g_two_process_times->push_back(pair.open_ms);
  }
}
BENCHMARK(BM_OurOpenTimeTwoProcesses)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Takes a copy, so sorting leaves the caller's order alone. With ten samples it returns index 5,
// the sixth smallest, not a mean of the middle two.
double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  rtc::InitializeSSL();
  // Must come before the benchmark library sees argv: the child is this same program, and it ends
  // here with the answerer's exit code. A negative result means an ordinary run.
  int answerer = webrtc::bench::MaybeRunAnswerer(argc, argv);
  if (answerer >= 0) return answerer;
  std::vector<double> times, two_process_times;
  g_times = &times;
  g_two_process_times = &two_process_times;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Run after our benchmarks have finished, so the two do not compete for the processor.
  Json::Value ref = webrtc::bench::RunAiortcReference(10, 1024 * 1024);
  double ours = Median(times);
  double ours_two = Median(two_process_times);
  double reference = ref.isObject() ? ref.get("open_ms", -1).asDouble() : -1;
  printf("open time after the answer (median ms, lower is better): ours in one process %.1f, "
         "ours in two processes %.1f, aiortc %.1f\n",
         ours, ours_two, reference);
  if (ours > 0 && ours_two > 0) {
    printf("two processes/one process = %.2f (at most 2 wanted)\n", ours_two / ours);
  }
  // Medians of 30 and 60 ms print 0.50; a missing one is -1 and prints nan.
  if (ours > 0 && reference > 0) {
    printf("pc_open_time: ours/reference = %.2f\n", ours / reference);
  } else {
    printf("pc_open_time: ours/reference = nan\n");
  }
  return 0;
}
