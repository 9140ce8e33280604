#include "net/mtr/net_probe_unix2.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "net/mtr/mtr_report.h"
#include "net/mtr/os_traceroute.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "sdk/sdk_base/mrl_common.h"

namespace zelk {
namespace {

constexpr char kThreadName[] = "NetProbeThread";
constexpr int kWaitMs = 250;             // one wait for answers
constexpr int kMaxReadsPerWait = 256;    // bounds one drain of the socket
constexpr char kUnknownHost[] = "UNKNOWNHOST";
constexpr int kMinProbeSize = 8;      // the ICMP header
constexpr int kMaxProbeSize = 65000;  // below the largest IPv4 datagram
// 30 probes a round; more rounds than this would wrap the 16-bit sequence.
constexpr int kMaxTests = 1000;

std::string LocalHostName() {
  char name[256] = {0};
  if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0')
    return kUnknownHost;
  return name;
}

// Whether the host's refusal of every ICMP socket was reported: it will not
// change while the process runs, so it is reported once, not per trace.
std::atomic<bool> g_unavailable_reported{false};

void ReportUnavailable(const std::string& reason) {
  if (g_unavailable_reported.exchange(true)) {
    ZLOG(LS_WARNING) << "mtr route probes cannot run (reported before)";
    return;
  }
  ZLOG_REPORT(LS_ERROR, rtc::kLogModuleEvent, rtc::kLogTypeLink)
      << "mtr route probes cannot run: " << reason;
}

// Sends the trace's probes through the socket, logging refusals.
class SocketProbeSender : public ProbeSender {
 public:
  explicit SocketProbeSender(OsTraceroute* socket) : socket_(socket) {}
  bool SendProbe(int hop_limit, int round, uint16_t sequence) override {
    if (socket_->SendProbe(hop_limit, sequence))
      return true;
    ZLOG(LS_WARNING) << "mtr send_probe send error ttl:" << hop_limit
                     << ", round:" << round;
    return false;
  }

 private:
  OsTraceroute* const socket_;
};

}  // namespace

void NetProbe::ForgetUnavailableReportForTesting() {
  g_unavailable_reported.store(false);
}

NetProbe::NetProbe(NetProbeObserver* observer, const TraceTimings& timings)
    : observer_(observer), timings_(timings) {}

NetProbe::~NetProbe() {
  Stop();
  Join();
}

int NetProbe::Init() {
  return 0;
}

void NetProbe::RunProbe(const std::string& target,
                        int probe_size,
                        int tests,
                        const std::string& local_ip) {
  if (running_.load())
    return;
  // A trace that has just reported may still be leaving its thread.
  Join();
  webrtc::MutexLock lock(&mutex_);
  if (running_.load())
    return;
  Settings settings;
  settings.target = target;
  settings.local_ip = local_ip;
  settings.probe_size = std::clamp(probe_size, kMinProbeSize, kMaxProbeSize);
  settings.tests = std::clamp(tests, 1, kMaxTests);
  running_.store(true);
  thread_ = rtc::PlatformThread::SpawnJoinable(
      [this, settings] { DoTrace(settings); }, kThreadName);
}

void NetProbe::Stop() {
  webrtc::MutexLock lock(&mutex_);
  running_.store(false);
  if (socket_)
    socket_->Shutdown();
}

void NetProbe::Join() {
  thread_.Finalize();
}

void NetProbe::DoTrace(Settings settings) {
  ZLOG(LS_INFO) << "mtr DoTrace thread start:" << settings.target;
  MtrReportInfo info;
  info.time_start_ms = ServerTimeMillis();
  info.src_host = LocalHostName();
  info.local_ip = settings.local_ip;
  info.target = settings.target;
  info.tests = settings.tests;
  info.probe_size = settings.probe_size;

  if (settings.target.empty()) {
    ZLOG(LS_ERROR) << "probe_ip is empty";
    Finish(settings, std::string(), false);
    return;
  }
  std::string unavailable;
  std::shared_ptr<OsTraceroute> socket =
      OsTraceroute::Create(settings.target, settings.probe_size, &unavailable);
  if (!socket) {
    ZLOG(LS_ERROR) << "mtr icmp socket create failed";
    if (!unavailable.empty())
      ReportUnavailable(unavailable);
    Finish(settings, std::string(), false);
    return;
  }
  {
    webrtc::MutexLock lock(&mutex_);
    if (!running_.load())
      return;  // stopped while the socket was being made
    socket_ = socket;
  }

  TraceState trace(settings.tests, timings_);
  SocketProbeSender sender(socket.get());
  const int64_t start_ms = rtc::TimeMillis();
  const int64_t time_limit_ms =
      settings.tests * timings_.time_limit_per_test_ms;
  while (running_.load()) {
    int64_t now = rtc::TimeMillis();
    trace.Advance(now, &sender);
    // Wake for the next climb or time-out, so that answers arriving early do
    // not stretch the pacing by up to a whole wait.
    int64_t until_limit = std::max<int64_t>(start_ms + time_limit_ms - now, 0);
    int wait_ms = static_cast<int>(
        trace.TimeUntilNextDue(now, std::min<int64_t>(kWaitMs, until_limit)));
    if (socket->Wait(std::max(wait_ms, 1))) {
      for (int i = 0; i < kMaxReadsPerWait; ++i) {
        TracerouteAnswer answer;
        OsTraceroute::ReceiveResult result = socket->Receive(&answer);
        if (result == OsTraceroute::ReceiveResult::kNothing)
          break;
        if (result != OsTraceroute::ReceiveResult::kAnswer)
          continue;
        // The age comes from the kernel's stamp; our own clock gives the
        // base, so send and receive times share one clock.
        trace.OnAnswer(answer.sequence, rtc::TimeMillis() - answer.age_ms,
                       answer.host, answer.from_destination);
      }
    }
    if (trace.Done())
      break;
    int64_t elapsed = rtc::TimeMillis() - start_ms;
    if (elapsed >= time_limit_ms) {
      ZLOG(LS_WARNING) << "mtr once probe timeout " << elapsed
                       << " ms, so stop trace";
      break;
    }
  }
  trace.Finish();
  info.time_end_ms = ServerTimeMillis();

  if (running_.load()) {
    int count = trace.ReportedHopCount(socket->target_address());
    std::vector<HopSummary> hops;
    for (int hop = 1; hop <= count; ++hop)
      hops.push_back(trace.hop(hop).Summary());
    info.ts_ms = ServerTimeMillis();
    Finish(settings, BuildMtrReport(info, hops), true);
  }
  {
    webrtc::MutexLock lock(&mutex_);
    socket_.reset();
  }
  socket->Shutdown();
  ZLOG(LS_INFO) << "mtr DoTrace thread end:" << settings.target;
}

void NetProbe::Finish(const Settings& settings,
                      const std::string& report,
                      bool success) {
  {
    webrtc::MutexLock lock(&mutex_);
    if (!running_.load())
      return;  // stopped: no report
    running_.store(false);
  }
  if (!success)
    ZLOG(LS_WARNING) << "mtr probe trace failed. ip: " << settings.target;
  if (observer_)
    observer_->OnNetProbeResult(settings.target, report);
}

}  // namespace zelk
