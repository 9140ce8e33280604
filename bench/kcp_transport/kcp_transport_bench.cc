// Message latency (mean, p99, max) and bytes on the wire of 1 KiB
// request/answer messages over our KCP transport against TCP (the WebSocket
// transport) on the same path, at 0, 5, 10 and 20 % random loss both ways.
//
// The path is a veth pair between two network namespaces this program
// creates; loss is an nftables drop on each side's input hook. The echo
// peers run in the second namespace: kcp_node --echo (our session) and a
// WebSocket echo server (python3-websockets). One message is in flight at a
// time, as signalling requests are. Needs root, iproute2 and nftables;
// without them it says so and measures nothing.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

#include <json/json.h>

#include "benchmark/benchmark.h"
#include "net/jsonrpc2/signal_transport.h"
#include "net/protocol/kcp/kcp_socket_client.h"
#include "net/protocol/websocket/websocketclient.h"
#include "rtc_base/logging.h"
#include "rtc_base/ssl_init.h"
#include "rtc_base/thread.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

namespace zelk {
namespace {

constexpr int kMessages = 150;          // per run
// The limit is tested before each message is sent, so the answer wait already under way can carry
// a run past it.
constexpr int kRunLimitMs = 45000;      // a run stops early past this
constexpr int kRuns = 3;                // per case; the median run stands
constexpr int kAnswerWaitMs = 10000;    // one answer
constexpr size_t kMessageSize = 1024;
constexpr int kKcpPort = 7001;
constexpr int kWsPort = 7002;
// Both ends sit in one /24, so the veth pair connects them without any added route.
constexpr char kAddrA[] = "10.77.0.1";
constexpr char kAddrB[] = "10.77.0.2";
const int kLosses[] = {0, 5, 10, 20};

// Path::Create fills these four names, so anything that builds a command from them has to run
// after it.
std::string g_ns_a;
std::string g_ns_b;
std::string g_veth_a;
std::string g_veth_b;

// The steady clock keeps latencies and deadlines unaffected by changes to the wall clock.
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The command goes through the shell, which is what lets callers use quoting and builtins such as
// "command -v". Only exit status 0 counts as success, and the output is discarded.
bool Run(const std::string& command) {
  int rc = std::system((command + " >/dev/null 2>&1").c_str());
  return rc == 0;
}

// Returns an empty string when the command can't be started; WireBytes then fails to parse it and
// reports 0.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// A child in the peer namespace that prints one line once ready.
class Peer {
 public:
  // Forks a child whose stdin and stdout are pipes to this process, then reads its output until
  // the first newline or for about 10 s. argv[0] must be a full path, because execv does not
  // search PATH. Returns true only if the output begins with ready_prefix.
  bool Start(const std::vector<std::string>& argv, const std::string& ready_prefix) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      // The pointers borrow from argv's strings, which stay valid until execv replaces the process
      // image; execv needs the closing null entry.
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent holds the write end open for the peer's whole life, since closing it is the
    // request to stop.
    in_ = in[1];
    out_ = out[0];
    std::string line;
    int64_t deadline = NowUs() + 10000000;
    while (line.find('\n') == std::string::npos && NowUs() < deadline) {
      pollfd p{out_, POLLIN, 0};
      // The short 200 ms poll brings the loop back to its deadline check even when the child
      // prints nothing.
      if (::poll(&p, 1, 200) <= 0) continue;
      char c[256];
      ssize_t n = ::read(out_, c, sizeof(c));
      // A read of 0 is end of file: the child closed its stdout, for instance by leaving through
      // _exit(127) after a failed exec.
      if (n <= 0) return false;
      line.append(c, static_cast<size_t>(n));
    }
    // Only the start is compared, so the rest of the line may vary.
    return line.compare(0, ready_prefix.size(), ready_prefix) == 0;
  }
  ~Peer() {
    if (pid_ <= 0) return;
    ::close(in_);  // both peers end when stdin closes
    // Gives the child 100 checks 20 ms apart, about 2 s, to end by itself before SIGKILL; either
    // way it is reaped and leaves no zombie.
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      ::poll(nullptr, 0, 20);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

// Two namespaces joined by a veth pair; this process moves into the first.
class Path {
 public:
  // Builds the namespaces first, then the veth pair with one end created directly in each, then
  // addresses and link state, and finally moves the calling process into the first namespace. Any
  // failing step makes it return false.
  bool Create() {
    // The process id keeps names apart between simultaneous runs, and is short enough for Linux's
    // 15-character interface names: "zkva" plus seven digits is 11.
    std::string id = std::to_string(::getpid());
    g_ns_a = "zkbench-a-" + id;
    g_ns_b = "zkbench-b-" + id;
    g_veth_a = "zkva" + id;
    g_veth_b = "zkvb" + id;
    // The destructor deletes the namespaces only when this is true, so it is set before the later
    // steps that may fail.
    created_ = Run("ip netns add " + g_ns_a) && Run("ip netns add " + g_ns_b);
    if (!created_) return false;
    bool ok = Run("ip link add " + g_veth_a + " netns " + g_ns_a + " type veth peer name " +
                  g_veth_b + " netns " + g_ns_b) &&
              Run("ip -n " + g_ns_a + " addr add " + kAddrA + "/24 dev " + g_veth_a) &&
              Run("ip -n " + g_ns_b + " addr add " + kAddrB + "/24 dev " + g_veth_b) &&
              Run("ip -n " + g_ns_a + " link set " + g_veth_a + " up") &&
              Run("ip -n " + g_ns_b + " link set " + g_veth_b + " up") &&
              Run("ip -n " + g_ns_a + " link set lo up") &&
              Run("ip -n " + g_ns_b + " link set lo up");
    if (!ok) return false;
    // "ip netns add" leaves a handle under this directory, and setns needs an open descriptor to
    // it.
    int fd = ::open(("/var/run/netns/" + g_ns_a).c_str(), O_RDONLY);
    if (fd < 0) return false;
    // Before any thread starts: threads inherit the namespace.
    bool joined = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return joined;
  }
  // Drops `percent` of what each side receives.
  bool SetLoss(int percent) {
    // Replaces the previous rule instead of adding to it: the old table is deleted first, and at 0
    // percent nothing is put back. The delete fails when there is no table yet, so its result is
    // ignored.
    bool ok = true;
    for (const auto& side : {std::make_pair(g_ns_a, g_veth_a), std::make_pair(g_ns_b, g_veth_b)}) {
      Run("ip netns exec " + side.first + " nft delete table inet zkloss");
      if (percent == 0) continue;
      // numgen yields 0 to 99, so "< 10" drops about 10 packets in 100. Both sides drop, so an
      // exchange of one packet each way gets through untouched with probability 0.9 * 0.9 = 0.81.
      // Matching the interface name leaves loopback traffic alone.
      std::string rules = "table inet zkloss { chain in { type filter hook input priority 0; "
                          "iifname \"" + side.second + "\" numgen random mod 100 < " +
                          std::to_string(percent) + " drop; }; }";
      ok = ok && Run("ip netns exec " + side.first + " nft '" + rules + "'");
    }
    return ok;
  }
  // Bytes sent plus received on this side's veth.
  uint64_t WireBytes() {
    Json::Value root;
    Json::CharReaderBuilder b;
    std::string text = Output("ip -n " + g_ns_a + " -j -s link show dev " + g_veth_a);
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    std::string err;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &err) || !root.isArray() ||
        root.empty()) {
      return 0;
    }
    // The interface counts packets before the input hook drops them, so lost packets and their
    // retransmissions are part of the total.
    const Json::Value& s = root[0]["stats64"];
    return s["rx"]["bytes"].asUInt64() + s["tx"]["bytes"].asUInt64();
  }
  ~Path() {
    if (!created_) return;
    Run("ip netns del " + g_ns_a);
    Run("ip netns del " + g_ns_b);
  }

 private:
  bool created_ = false;
};

// Waits for the transport's signals.
class Waiter : public sigslot::has_slots<> {
 public:
  // Must be called before Connect, or a signal raised early would find no slot.
  void Attach(SignalTransport* t) {
    t->SignalConnected.connect(this, &Waiter::OnConnected);
    t->SignalMessage.connect(this, &Waiter::OnMessage);
    t->SignalError.connect(this, &Waiter::OnCode);
    t->SignalClosed.connect(this, &Waiter::OnCode);
  }
  // A failure ends the wait early instead of using up the timeout. The flags are never reset, so
  // one Waiter serves one connection.
  bool WaitConnected(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return connected_ || failed_; }) &&
           connected_;
  }
  // Hands out messages in order of arrival; on a timeout *text is left as it was.
  bool WaitMessage(int ms, std::string* text) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !messages_.empty(); })) {
      return false;
    }
    *text = messages_.front();
    messages_.erase(messages_.begin());
    return true;
  }

 private:
  // Code 0 means connected; any other value is recorded as a failure.
  void OnConnected(int code) {
    std::lock_guard<std::mutex> lock(mu_);
    (code == 0 ? connected_ : failed_) = true;
    cv_.notify_all();
  }
  void OnMessage(const std::string& text, bool) {
    std::lock_guard<std::mutex> lock(mu_);
    messages_.push_back(text);
    cv_.notify_all();
  }
  void OnCode(int) {
    std::lock_guard<std::mutex> lock(mu_);
    failed_ = true;
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  bool connected_ = false;
  bool failed_ = false;
  std::vector<std::string> messages_;
};

// The defaults describe a failed run: ok becomes true only after at least one message was
// answered.
struct Result {
  double mean_ms = 0;
  double p99_ms = 0;
  double max_ms = 0;
  double wire_bytes_per_message = 0;
  int answered = 0;
  bool ok = false;
};

std::map<std::pair<bool, int>, Result> g_results;  // (kcp?, loss) -> result
// Points at main's local Path, which outlives the benchmark runs that use it.
Path* g_path = nullptr;

// Pads with 'x' to 1021 bytes and adds the three closing characters, giving exactly 1024. The id
// makes each text in a run distinct, so an echo can be matched to its request.
std::string Message(int i) {
  std::string m = "{\"jsonrpc\":\"2.0\",\"method\":\"sendMessage\",\"id\":" + std::to_string(i) +
                  ",\"params\":{\"payload\":\"";
  m.resize(kMessageSize - 3, 'x');
  return m + "\"}}";
}

// Runs one connection from connect to close and times each echo. The transport is created, used
// and destroyed on the owner thread, while this thread waits on the Waiter; Invoke blocks until
// its lambda has run, so capturing locals by reference is sound.
Result Measure(bool kcp, int loss) {
  Result r;
  auto owner = rtc::Thread::CreateWithSocketServer();
  owner->Start();
  std::unique_ptr<SignalTransport> transport;
  Waiter waiter;
  owner->Invoke<void>(RTC_FROM_HERE, [&] {
    if (kcp) {
      transport = std::make_unique<KcpSocketClient>(std::string("kcp://") + kAddrB + ":" +
                                                    std::to_string(kKcpPort) + "?token=bench");
    } else {
      transport = std::make_unique<WebSocketClient>(
          std::string("ws://") + kAddrB + ":" + std::to_string(kWsPort) + "/?token=bench", false);
    }
    waiter.Attach(transport.get());
    transport->Connect(10000);
  });
  // The link is set up without loss; the loss starts with the messages.
  if (!waiter.WaitConnected(10000) || !g_path->SetLoss(loss)) {
    g_path->SetLoss(0);
    owner->Invoke<void>(RTC_FROM_HERE, [&] { transport.reset(); });
    owner->Stop();
    return r;
  }
  // Read once the connection is up, so the connection setup is not charged to the messages.
  uint64_t bytes_before = g_path->WireBytes();
  std::vector<double> latencies;
  int64_t run_start = NowUs();
  for (int i = 0; i < kMessages && NowUs() - run_start < kRunLimitMs * 1000; ++i) {
    std::string text = Message(i);
    // The clock starts after the text is built but before the hop to the owner thread, so that hop
    // is part of both transports' latency.
    int64_t t0 = NowUs();
    owner->Invoke<void>(RTC_FROM_HERE, [&] { transport->Send(text, false); });
    std::string answer;
    bool got = false;
    // Texts that differ from the request are passed over, and each one starts a new wait.
    while (waiter.WaitMessage(kAnswerWaitMs, &answer)) {
      if (answer == text) {
        got = true;
        break;
      }
    }
    // An unanswered message ends the run, but the latencies gathered so far still count;
    // "answered" then shows fewer than kMessages.
    if (!got) break;
    latencies.push_back(static_cast<double>(NowUs() - t0) / 1000.0);
  }
  // Read before the disconnect, which keeps closing traffic out of the count.
  uint64_t bytes_after = g_path->WireBytes();
  g_path->SetLoss(0);
  owner->Invoke<void>(RTC_FROM_HERE, [&] {
    // Signals are cut first so that closing the transport no longer reaches the Waiter.
    transport->DisconnectAllSignals();
    transport->Disconnect();
    transport.reset();
  });
  owner->Stop();
  // Also protects the divisions below from a count of zero.
  if (latencies.empty()) return r;
  r.answered = static_cast<int>(latencies.size());
  double sum = 0;
  for (double l : latencies) sum += l;
  r.mean_ms = sum / latencies.size();
  std::vector<double> sorted = latencies;
  std::sort(sorted.begin(), sorted.end());
  // With 150 samples the index is 148 (148.5 cut down), the second largest; the min keeps the
  // index within the array.
  r.p99_ms = sorted[std::min(sorted.size() - 1, static_cast<size_t>(sorted.size() * 0.99))];
  r.max_ms = sorted.back();
  r.wire_bytes_per_message = static_cast<double>(bytes_after - bytes_before) / latencies.size();
  r.ok = true;
  return r;
}

void BM_Transport(benchmark::State& state) {
  bool kcp = state.range(0) == 1;
  int loss = static_cast<int>(state.range(1));
  // One run's mean moves by a fifth with the machine's load: the run with
  // the median mean of kRuns stands for the case.
  Result r;
  for (auto _ : state) {
    std::vector<Result> runs;
    for (int i = 0; i < kRuns; ++i) {
      runs.push_back(Measure(kcp, loss));
      if (!runs.back().ok) break;
    }
    std::sort(runs.begin(), runs.end(),
              [](const Result& a, const Result& b) { return a.mean_ms < b.mean_ms; });
    r = runs.back().ok ? runs[runs.size() / 2] : runs.back();
    // Reports the mean latency of one message as the benchmark's time, not the length of the whole
    // run.
    state.SetIterationTime(r.mean_ms / 1000.0);
  }
  if (!r.ok) state.SkipWithError("the transport did not connect or answer");
  state.counters["mean_ms"] = r.mean_ms;
  state.counters["p99_ms"] = r.p99_ms;
  state.counters["max_ms"] = r.max_ms;
  state.counters["wire_B_per_msg"] = r.wire_bytes_per_message;
  state.counters["answered"] = r.answered;
  // Stored even when the run failed, so main has to check ok before using the figures.
  g_results[{kcp, loss}] = r;
}

}  // namespace
}  // namespace zelk

int main(int argc, char** argv) {
  rtc::InitializeSSL();
  rtc::LogMessage::LogToDebug(rtc::LS_NONE);
  benchmark::Initialize(&argc, argv);
  // The environment variable overrides the path compiled in.
  const char* node = std::getenv("ZELK_KCP_NODE");
  std::string node_path = node ? node : ZELK_KCP_NODE_PATH;
  std::string echo_path = ZELK_WS_ECHO_PATH;

  // Declared before the peers so that it is destroyed after them, when their processes have
  // already left the namespaces.
  zelk::Path path;
  // The checks run left to right, so no namespace is attempted without root and nft. A skip still
  // prints the ratio line and exits with 0.
  if (::geteuid() != 0 || !zelk::Run("command -v nft") || !path.Create()) {
    std::printf("kcp_transport: needs root, iproute2 and nftables to build its path; skipped\n");
    std::printf("kcp_transport: ours/reference = n/a\n");
    return 0;
  }
  zelk::g_path = &path;
  // ws_peer is forked second and inherits the write end of kcp_peer's stdin pipe. Reverse
  // destruction order ends ws_peer first, which lets kcp_peer see end of input; keep this order.
  zelk::Peer kcp_peer;
  zelk::Peer ws_peer;
  // This process is already in the first namespace, so "ip netns exec" is what places each peer in
  // the second.
  if (!kcp_peer.Start({"/usr/sbin/ip", "netns", "exec", zelk::g_ns_b, node_path, "--echo",
                       "--host", zelk::kAddrB, "--port", std::to_string(zelk::kKcpPort)},
                      "{\"event\":\"listening\"") ||
      !ws_peer.Start({"/usr/sbin/ip", "netns", "exec", zelk::g_ns_b, "/usr/bin/python3", "-B",
                      echo_path, zelk::kAddrB, std::to_string(zelk::kWsPort)},
                     "ready")) {
    std::printf("kcp_transport: echo peers did not start; skipped\n");
    std::printf("kcp_transport: ours/reference = n/a\n");
    return 0;
  }
  for (int loss : zelk::kLosses) {
    for (int kcp : {1, 0}) {
      // One iteration is enough because BM_Transport repeats the runs itself; manual time makes
      // the library use the value it sets.
      benchmark::RegisterBenchmark(
          (std::string(kcp ? "BM_Kcp" : "BM_WebSocketTcp") + "/loss:" + std::to_string(loss))
              .c_str(),
          zelk::BM_Transport)
          ->Args({kcp, loss})
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Our ratios beside the published KCP figures: 30-40 % lower mean and 3x
  // lower maximum latency than TCP, for 10-20 % more bandwidth.
  std::printf("\nKCP against TCP (WebSocket), 1 KiB request/answer, one in flight\n");
  std::printf("%5s %12s %12s %12s %12s  (published: mean 0.60-0.70, max 0.33, bytes 1.10-1.20)\n",
              "loss", "mean", "p99", "max", "bytes");
  // Stays 0 unless both transports gave a result at 10% loss, which the last lines print as n/a.
  double mean_ratio_10 = 0;
  for (int loss : zelk::kLosses) {
    auto k = zelk::g_results.find({true, loss});
    auto w = zelk::g_results.find({false, loss});
    // A case can be absent, for example when a benchmark filter left it out, or present but
    // failed; both print n/a.
    if (k == zelk::g_results.end() || w == zelk::g_results.end() || !k->second.ok ||
        !w->second.ok) {
      std::printf("%4d%% %12s\n", loss, "n/a");
      continue;
    }
    const zelk::Result& a = k->second;
    const zelk::Result& b = w->second;
    // Each column is KCP divided by TCP, so 0.50 under "mean" says KCP took half the time.
    std::printf("%4d%% %12.2f %12.2f %12.2f %12.2f\n", loss, a.mean_ms / b.mean_ms,
                a.p99_ms / b.p99_ms, a.max_ms / b.max_ms,
                a.wire_bytes_per_message / b.wire_bytes_per_message);
    if (loss == 10) mean_ratio_10 = a.mean_ms / b.mean_ms;
  }
  std::printf("compared: mean request latency at 10%% loss, KCP over TCP (WebSocket), median of "
              "%d runs (lower is better)\n",
              zelk::kRuns);
  if (mean_ratio_10 > 0) {
    std::printf("kcp_transport_mean_latency_10pct_loss: ours/reference = %.2f\n", mean_ratio_10);
  } else {
    std::printf("kcp_transport_mean_latency_10pct_loss: ours/reference = n/a\n");
  }
  return 0;
}
