#ifndef NET_MTR_NET_PROBE_UNIX2_H_
#define NET_MTR_NET_PROBE_UNIX2_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "net/mtr/net_probe_observer.h"
#include "net/mtr/trace_state.h"
#include "rtc_base/platform_thread.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/synchronization/mutex.h"

namespace zelk {

class OsTraceroute;

// One MTR-style trace towards one address at a time, run on its own thread
// "NetProbeThread": echo requests with rising hop limits in rounds, the
// routers' errors and the target's replies collected into per-hop figures,
// and one JSON report handed to the observer per trace. The probes need an
// ICMP ping socket (the process's group inside net.ipv4.ping_group_range) or
// a raw ICMP socket (CAP_NET_RAW).
//
// RunProbe, Stop and Join are called from the owner's thread; the observer
// is called on "NetProbeThread".
class NetProbe : public rtc::RefCountInterface {
 public:
  static constexpr int kDefaultProbeSize = 64;
  static constexpr int kDefaultTests = 10;

  explicit NetProbe(NetProbeObserver* observer,
                    const TraceTimings& timings = TraceTimings());

  // Virtual so that schedulers can be tested with a stand-in probe.
  virtual int Init();
  // Starts a trace unless one is running.
  virtual void RunProbe(const std::string& target,
                        int probe_size,
                        int tests,
                        const std::string& local_ip);
  // Ends a running trace without a report; its thread leaves within one
  // wait.
  virtual void Stop();
  // Waits for the trace thread to end.
  virtual void Join();
  bool running() const { return running_.load(); }

  // A host that refuses both ping and raw ICMP sockets to the process is
  // reported once per process, with the reason; this forgets that report.
  static void ForgetUnavailableReportForTesting();

 protected:
  ~NetProbe() override;

 private:
  struct Settings {
    std::string target;
    std::string local_ip;
    int probe_size = kDefaultProbeSize;
    int tests = kDefaultTests;
  };

  void DoTrace(Settings settings);
  void Finish(const Settings& settings, const std::string& report,
              bool success);

  NetProbeObserver* const observer_;
  const TraceTimings timings_;

  webrtc::Mutex mutex_;
  std::atomic<bool> running_{false};
  std::shared_ptr<OsTraceroute> socket_;  // guarded by mutex_
  rtc::PlatformThread thread_;            // owner's thread only
};

}  // namespace zelk

#endif  // NET_MTR_NET_PROBE_UNIX2_H_
