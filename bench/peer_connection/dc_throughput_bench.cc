// Data-channel throughput with 16 KiB messages on a reliable ordered
// channel, two of our peers over loopback, against aiortc to aiortc in the
// same run (ratio of rates: above 1 means ours carries more).

#include <atomic>
#include <cstdio>

#include "bench/peer_connection/pc_bench_util.h"
#include "benchmark/benchmark.h"
#include "rtc_base/ssl_init.h"

namespace {

constexpr int kMessage = 16 * 1024;
constexpr int kTotal = 8 * 1024 * 1024;
constexpr uint64_t kHighWater = 1024 * 1024;

class Counter : public webrtc::DataChannelObserver {
 public:
  void OnStateChange() override {}
  void OnMessage(const webrtc::DataBuffer& b) override { bytes += b.size(); }
  std::atomic<uint64_t> bytes{0};
};

double g_rate = -1;

void BM_OurThroughput(benchmark::State& state) {
  auto factory = webrtc::bench::LoopbackFactory();
  for (auto _ : state) {
    webrtc::bench::Pair pair;
    if (!pair.Connect(factory.get())) {
      state.SkipWithError("connect failed");
      break;
    }
    Counter counter;
    pair.remote->RegisterObserver(&counter);
    webrtc::DataBuffer message(rtc::CopyOnWriteBuffer(std::string(kMessage, '\x55')), true);
    auto start = std::chrono::steady_clock::now();
    for (int sent = 0; sent < kTotal; sent += kMessage) {
      webrtc::bench::WaitReal([&] { return pair.channel->buffered_amount() < kHighWater; }, 10000);
      pair.channel->Send(message);
    }
    bool ok = webrtc::bench::WaitReal([&] { return counter.bytes >= kTotal; }, 60000);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pair.remote->UnregisterObserver();
    if (!ok) {
      state.SkipWithError("data lost or too slow");
      break;
    }
    state.SetIterationTime(s);
    state.SetBytesProcessed(state.bytes_processed() + kTotal);
    g_rate = kTotal / s;
  }
}
BENCHMARK(BM_OurThroughput)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  rtc::InitializeSSL();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Json::Value ref = webrtc::bench::RunAiortcReference(1, kTotal);
  double reference = ref.isObject() ? ref.get("bytes_per_s", -1).asDouble() : -1;
  printf("throughput (MB/s): ours %.2f, aiortc %.2f\n", g_rate / 1e6, reference / 1e6);
  if (g_rate > 0 && reference > 0) {
    printf("dc_throughput: ours/reference = %.2f\n", g_rate / reference);
  } else {
    printf("dc_throughput: ours/reference = nan\n");
  }
  return 0;
}
