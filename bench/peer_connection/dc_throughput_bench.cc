// Data-channel throughput with 16 KiB messages on a reliable ordered
// channel, two of our peers over loopback, in one process and with the
// answerer in a process of its own (offer and answer over its pipes), against
// aiortc to aiortc in the same run (ratio of rates: above 1 means ours
// carries more). The two-process rate should stay within 10% of the
// one-process one.

#include <atomic>
#include <cstdio>
#include <cstring>

#include "bench/peer_connection/answerer_process.h"
#include "bench/peer_connection/pc_bench_util.h"
#include "benchmark/benchmark.h"
#include "rtc_base/ssl_init.h"

namespace {

constexpr int kMessage = 16 * 1024;
// A whole multiple of kMessage, 512 messages, so the bytes sent add up to exactly the count the
// receiver waits for.
constexpr int kTotal = 8 * 1024 * 1024;
constexpr uint64_t kHighWater = 1024 * 1024;

// The count is atomic because it grows in the channel's callback while another thread polls it.
class Counter : public webrtc::DataChannelObserver {
 public:
  void OnStateChange() override {}
  void OnMessage(const webrtc::DataBuffer& b) override { bytes += b.size(); }
  std::atomic<uint64_t> bytes{0};
};

// Bytes over seconds of every iteration of a case.
struct Rate {
  double bytes = 0;
  double seconds = 0;
  // Called only for iterations that delivered everything, which is why a full kTotal can be added
  // each time.
  void Add(double s) {
    bytes += kTotal;
    seconds += s;
  }
  // Total bytes over total time, so slow iterations weigh more than in a mean of rates. It gives
  // -1 when no iteration succeeded, which main tests for before it prints a ratio.
  double value() const { return seconds > 0 ? bytes / seconds : -1; }
};
Rate g_one, g_two;

// Sends kTotal bytes, keeping at most kHighWater buffered.
void SendAll(webrtc::DataChannelInterface* channel) {
  webrtc::DataBuffer message(rtc::CopyOnWriteBuffer(std::string(kMessage, '\x55')), true);
  for (int sent = 0; sent < kTotal; sent += kMessage) {
    // Checked ahead of each send, so the sender is held back at 1 MiB, or 64 messages, rather than
    // queueing all 8 MiB at once.
    webrtc::bench::WaitReal([&] { return channel->buffered_amount() < kHighWater; }, 10000);
    channel->Send(message);
  }
}

// The factory is shared by the iterations, but each one connects a fresh pair before the clock
// starts, so setup is not part of the rate.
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
    auto start = std::chrono::steady_clock::now();
    SendAll(pair.channel.get());
    // The clock runs until the receiver has counted the last byte, not until the last Send
    // returns, when data may still be buffered.
    bool ok = webrtc::bench::WaitReal([&] { return counter.bytes >= kTotal; }, 60000);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Done before the result is looked at, so the failure path too leaves no channel pointing at
    // the counter on this stack frame.
    pair.remote->UnregisterObserver();
    if (!ok) {
      state.SkipWithError("data lost or too slow");
      break;
    }
    state.SetIterationTime(s);
    // SetBytesProcessed replaces the total, so the earlier iterations have to be added in.
    state.SetBytesProcessed(state.bytes_processed() + kTotal);
    g_one.Add(s);
  }
}
BENCHMARK(BM_OurThroughput)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The offerer here, the answerer (the receiving side) in a child process;
// the child reports when every byte has arrived.
void BM_OurThroughputTwoProcesses(benchmark::State& state) {
  using webrtc::bench::Pair;
  auto factory = webrtc::bench::LoopbackFactory();
  for (auto _ : state) {
    webrtc::bench::AnswererProcess child;
    if (!child.Start()) {
      state.SkipWithError("answerer did not start");
      break;
    }
    webrtc::test::RecordingObserver observer;
    webrtc::PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    auto pc = factory->CreatePeerConnection(config, nullptr, nullptr, &observer);
    // Created before the offer, so that the offer has a data section to negotiate.
    auto channel = pc->CreateDataChannel("bench", nullptr);
    std::string offer;
    std::unique_ptr<webrtc::SessionDescriptionInterface> desc = Pair::Create(pc.get(), true);
    // The text must be taken here, because the next step moves the description into the
    // connection.
    if (desc) desc->ToString(&offer);
    std::string answer;
    // The order matters: the local offer is set before the child's answer is applied, and the
    // first step that fails skips the rest.
    bool ok = desc && Pair::Set(pc.get(), true, std::move(desc)) &&
              !(answer = child.Answer(offer, 10000)).empty() &&
              Pair::Set(pc.get(), false,
                        webrtc::CreateSessionDescription(webrtc::SdpType::kAnswer, answer)) &&
              webrtc::bench::WaitReal(
                  [&] { return channel->state() == webrtc::DataChannelInterface::kOpen; }, 10000);
    if (!ok) {
      pc->Close();
      state.SkipWithError("connect failed");
      break;
    }
    auto start = std::chrono::steady_clock::now();
    SendAll(channel.get());
    Json::Value done;
    // The child reports even when it gave up waiting, so an answer alone is not enough and its
    // count has to reach kTotal. The report's way back through the pipe is inside the measured
    // time.
    ok = child.Receive(&done, 60000) && done.get("received", 0).asInt64() >= kTotal;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The channel, the connection and the child are wound up before the result is checked, so a
    // failed transfer leaves none of them running.
    channel = nullptr;
    pc->Close();
    child.Stop();
    if (!ok) {
      state.SkipWithError("data lost or too slow");
      break;
    }
    state.SetIterationTime(s);
    state.SetBytesProcessed(state.bytes_processed() + kTotal);
    g_two.Add(s);
  }
}
BENCHMARK(BM_OurThroughputTwoProcesses)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The child: answers the offer, counts what arrives and says when all has.
int RunAnswerer() {
  using webrtc::bench::Pair;
  auto factory = webrtc::bench::LoopbackFactory();
  webrtc::test::RecordingObserver observer;
  webrtc::PeerConnectionInterface::RTCConfiguration config;
  config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
  auto pc = factory->CreatePeerConnection(config, nullptr, nullptr, &observer);
  Json::Value msg;
  if (!webrtc::bench::ReadParentJson(&msg)) return 1;
  std::string answer;
  if (!Pair::Set(pc.get(), false,
                 webrtc::CreateSessionDescription(webrtc::SdpType::kOffer,
                                                  msg.get("offer", "").asString())) ||
      !Pair::Set(pc.get(), true, Pair::Create(pc.get(), false))) {
    return 1;
  }
  // Read back from the connection, as the description made above was handed over to it.
  pc->local_description()->ToString(&answer);
  Json::Value reply;
  reply["answer"] = answer;
  webrtc::bench::WriteParentJson(reply);
  Counter counter;
  rtc::scoped_refptr<webrtc::DataChannelInterface> remote;
  // If no channel turns up in time, the code below still reports a count of 0, and the parent
  // learns of it without waiting out its own timeout.
  if (webrtc::bench::WaitReal([&] { return observer.channel_count() == 1; }, 10000)) {
    {
      std::lock_guard<std::mutex> lock(observer.mu);
      remote = observer.channels[0];
    }
    remote->RegisterObserver(&counter);
    webrtc::bench::WaitReal([&] { return counter.bytes >= kTotal; }, 60000);
    // Unregistered before the count is read for the report and before the counter goes out of
    // scope.
    remote->UnregisterObserver();
  }
  Json::Value done;
  done["received"] = static_cast<Json::Int64>(counter.bytes.load());
  webrtc::bench::WriteParentJson(done);
  // Until the parent closes our stdin: the connection lives until it is done.
  webrtc::bench::ReadParentJson(&msg);
  remote = nullptr;
  pc->Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  rtc::InitializeSSL();
  // Tested before the benchmark library starts: in the child, stdout is the line to the parent and
  // may carry nothing but its JSON. SSL is set up first because both roles connect.
  if (argc > 1 && std::strcmp(argv[1], webrtc::bench::kAnswererFlag) == 0) return RunAnswerer();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double one = g_one.value(), two = g_two.value();
  Json::Value ref = webrtc::bench::RunAiortcReference(1, kTotal);
  double reference = ref.isObject() ? ref.get("bytes_per_s", -1).asDouble() : -1;
  printf("throughput (MB/s, higher is better): ours in one process %.2f, in two processes %.2f, "
         "aiortc %.2f\n",
         one / 1e6, two / 1e6, reference / 1e6);
  if (one > 0 && two > 0) {
    printf("two processes/one process = %.2f (goal: at least 0.90)\n", two / one);
  }
  // The ratio to aiortc uses the one-process rate; the two-process rate is compared only with our
  // own.
  if (one > 0 && reference > 0) {
    printf("dc_throughput: ours/reference = %.2f\n", one / reference);
  } else {
    printf("dc_throughput: ours/reference = nan\n");
  }
  return 0;
}
