#include "net/mtr/mtr_client_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/synchronization/mutex.h"
#include "rtc_base/thread.h"
#include "system_wrappers/include/field_trial.h"

namespace zelk {
namespace {

constexpr char kIp[] = "198.51.100.20";
constexpr char kOtherIp[] = "198.51.100.21";
constexpr int64_t kSecond = 1000;

// Stands in for a trace: records what the client asks of it; the test ends
// the trace by calling Finish, as the probe thread would.
class FakeProbe : public NetProbe {
 public:
  FakeProbe(NetProbeObserver* observer, int init_result)
      : NetProbe(observer), observer_(observer), init_result_(init_result) {}

  int Init() override { return init_result_; }
  void RunProbe(const std::string& target, int probe_size, int tests,
                const std::string& local_ip) override {
    webrtc::MutexLock lock(&mutex_);
    ++runs_;
    target_ = target;
    probe_size_ = probe_size;
    tests_ = tests;
    local_ip_ = local_ip;
    run_times_.push_back(rtc::TimeMillis());
  }
  void Stop() override {
    std::string report;
    {
      webrtc::MutexLock lock(&mutex_);
      stopped_ = true;
      report = report_on_stop_;
    }
    if (!report.empty())
      Finish(report);
  }
  void ReportOnStop(const std::string& report) {
    webrtc::MutexLock lock(&mutex_);
    report_on_stop_ = report;
  }
  void Join() override {
    webrtc::MutexLock lock(&mutex_);
    joined_ = true;
  }

  void Finish(const std::string& report) {
    observer_->OnNetProbeResult(target(), report);
  }

  int runs() {
    webrtc::MutexLock lock(&mutex_);
    return runs_;
  }
  std::vector<int64_t> run_times() {
    webrtc::MutexLock lock(&mutex_);
    return run_times_;
  }
  std::string target() {
    webrtc::MutexLock lock(&mutex_);
    return target_;
  }
  std::string local_ip() {
    webrtc::MutexLock lock(&mutex_);
    return local_ip_;
  }
  int probe_size() {
    webrtc::MutexLock lock(&mutex_);
    return probe_size_;
  }
  int tests() {
    webrtc::MutexLock lock(&mutex_);
    return tests_;
  }
  bool stopped_and_joined() {
    webrtc::MutexLock lock(&mutex_);
    return stopped_ && joined_;
  }

 private:
  NetProbeObserver* const observer_;
  const int init_result_;
  webrtc::Mutex mutex_;
  int runs_ = 0;
  std::string target_;
  std::string local_ip_;
  int probe_size_ = 0;
  int tests_ = 0;
  std::vector<int64_t> run_times_;
  bool stopped_ = false;
  bool joined_ = false;
  std::string report_on_stop_;
};

class ReportCatcher : public NetProbeObserver {
 public:
  void OnNetProbeResult(const std::string& ip,
                        const std::string& report) override {
    webrtc::MutexLock lock(&mutex_);
    ips_.push_back(ip);
    reports_.push_back(report);
    threads_.push_back(rtc::Thread::Current() ? rtc::Thread::Current()->name()
                                              : "");
  }
  std::vector<std::string> reports() {
    webrtc::MutexLock lock(&mutex_);
    return reports_;
  }
  std::vector<std::string> ips() {
    webrtc::MutexLock lock(&mutex_);
    return ips_;
  }
  std::vector<std::string> threads() {
    webrtc::MutexLock lock(&mutex_);
    return threads_;
  }

 private:
  webrtc::Mutex mutex_;
  std::vector<std::string> ips_;
  std::vector<std::string> reports_;
  std::vector<std::string> threads_;
};

class MtrClientManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { EnableTrial(true); }
  void TearDown() override {
    manager_ = nullptr;
    webrtc::field_trial::InitFieldTrialsFromString("");
  }

  static void EnableTrial(bool on) {
    webrtc::field_trial::InitFieldTrialsFromString(
        on ? "Zelk-MtrAndroid/Enabled/" : "Zelk-MtrAndroid/Disabled/");
  }

  void MakeManager(int init_result = 0) {
    manager_ = rtc::scoped_refptr<MtrClientManager>(
        new rtc::RefCountedObject<MtrClientManager>(
            &catcher_, [this, init_result](NetProbeObserver* observer) {
              rtc::scoped_refptr<FakeProbe> probe(
                  new rtc::RefCountedObject<FakeProbe>(observer, init_result));
              webrtc::MutexLock lock(&mutex_);
              probes_.push_back(probe);
              return rtc::scoped_refptr<NetProbe>(probe.get());
            }));
  }

  std::vector<rtc::scoped_refptr<FakeProbe>> probes() {
    webrtc::MutexLock lock(&mutex_);
    return probes_;
  }
  FakeProbe* probe(size_t i) { return probes().at(i).get(); }

  // The manager's queue runs in order: an invoke returns after what was
  // posted before it.
  void Sync() { manager_->client_count(); }

  rtc::ScopedFakeClock clock_;
  ReportCatcher catcher_;
  webrtc::Mutex mutex_;
  std::vector<rtc::scoped_refptr<FakeProbe>> probes_;
  rtc::scoped_refptr<MtrClientManager> manager_;
};

struct IntervalCase {
  int set;
  int want;
};

TEST_F(MtrClientManagerTest, IntervalBelowAMinuteBecomesAMinute) {
  MakeManager();
  EXPECT_EQ(120, manager_->mtr_probe_interval());
  const IntervalCase cases[] = {{30, 60}, {1, 60},   {59, 60}, {60, 60},
                                {0, 0},   {300, 300}, {-5, 0}};
  for (const IntervalCase& c : cases) {
    manager_->SetMtrProbeInterval(c.set);
    EXPECT_EQ(c.want, manager_->mtr_probe_interval()) << c.set;
  }
}

TEST_F(MtrClientManagerTest, ZeroIntervalSwitchesProbingOff) {
  MakeManager();
  manager_->SetMtrProbeInterval(0);
  manager_->StartProbe(kIp, "stream", false);
  EXPECT_EQ(0u, manager_->client_count());
  EXPECT_TRUE(probes().empty());
}

TEST_F(MtrClientManagerTest, TrialOffMeansNoProbing) {
  EnableTrial(false);
  MakeManager();
  manager_->StartProbe(kIp, "stream", false);
  EXPECT_EQ(0u, manager_->client_count());
}

TEST_F(MtrClientManagerTest, EmptyIpIsRefused) {
  MakeManager();
  manager_->StartProbe("", "stream", false);
  EXPECT_EQ(0u, manager_->client_count());
}

TEST_F(MtrClientManagerTest, StartTracesAtOnceWithTheProductSettings) {
  MakeManager();
  manager_->SetLocalPublicIp("203.0.113.5");
  manager_->StartProbe(kIp, "stream", false);
  ASSERT_EQ(1u, probes().size());
  EXPECT_EQ(1, probe(0)->runs());
  EXPECT_EQ(kIp, probe(0)->target());
  EXPECT_EQ("203.0.113.5", probe(0)->local_ip());
  EXPECT_EQ(64, probe(0)->probe_size());
  EXPECT_EQ(10, probe(0)->tests());
}

TEST_F(MtrClientManagerTest, RequestersShareOneClient) {
  MakeManager();
  manager_->StartProbe(kIp, "a", false);
  manager_->StartProbe(kIp, "b", false);
  EXPECT_EQ(1u, manager_->client_count());
  ASSERT_EQ(1u, probes().size());
  EXPECT_EQ(1, probe(0)->runs());

  manager_->StopProbe(kIp, "a");
  EXPECT_EQ(1u, manager_->client_count());
  EXPECT_FALSE(probe(0)->stopped_and_joined());
  manager_->StopProbe(kIp, "unknown");
  EXPECT_EQ(1u, manager_->client_count());
  manager_->StopProbe(kIp, "b");
  EXPECT_EQ(0u, manager_->client_count());
  EXPECT_TRUE(probe(0)->stopped_and_joined());
}

TEST_F(MtrClientManagerTest, TracesEveryInterval) {
  MakeManager();
  manager_->StartProbe(kIp, "stream", false);
  probe(0)->Finish("{}");
  Sync();
  clock_.AdvanceTime(119 * kSecond);
  EXPECT_EQ(1, probe(0)->runs());
  clock_.AdvanceTime(1 * kSecond);
  EXPECT_EQ(2, probe(0)->runs());
  probe(0)->Finish("{}");
  Sync();
  clock_.AdvanceTime(120 * kSecond);
  EXPECT_EQ(3, probe(0)->runs());
  std::vector<int64_t> times = probe(0)->run_times();
  EXPECT_EQ(120 * kSecond, times[1] - times[0]);
  EXPECT_EQ(120 * kSecond, times[2] - times[1]);
}

TEST_F(MtrClientManagerTest, RunningTraceIsSkippedNotOverlapped) {
  MakeManager();
  manager_->StartProbe(kIp, "stream", false);
  clock_.AdvanceTime(120 * kSecond);  // still tracing: skipped
  EXPECT_EQ(1, probe(0)->runs());
  probe(0)->Finish("{}");
  Sync();
  clock_.AdvanceTime(119 * kSecond);
  EXPECT_EQ(1, probe(0)->runs());
  clock_.AdvanceTime(1 * kSecond);  // a full interval after the skip
  EXPECT_EQ(2, probe(0)->runs());
}

TEST_F(MtrClientManagerTest, RestartTracesAtOnceAndKeepsTheSchedule) {
  MakeManager();
  manager_->StartProbe(kIp, "stream", false);
  probe(0)->Finish("{}");
  Sync();
  clock_.AdvanceTime(30 * kSecond);
  manager_->StartProbe(kIp, "stream", true);
  EXPECT_EQ(2, probe(0)->runs());
  probe(0)->Finish("{}");
  Sync();
  // The periodic run at 120 s finds the restart 90 s back and waits the
  // remaining 30 s.
  clock_.AdvanceTime(90 * kSecond);
  EXPECT_EQ(2, probe(0)->runs());
  clock_.AdvanceTime(30 * kSecond);
  EXPECT_EQ(3, probe(0)->runs());
  std::vector<int64_t> times = probe(0)->run_times();
  EXPECT_EQ(150 * kSecond, times[2] - times[0]);
}

TEST_F(MtrClientManagerTest, RestartDuringATraceDoesNotOverlap) {
  MakeManager();
  manager_->StartProbe(kIp, "stream", false);
  manager_->StartProbe(kIp, "stream", true);
  EXPECT_EQ(1, probe(0)->runs());
}

TEST_F(MtrClientManagerTest, ReportsReachTheObserverOnTheManagerThread) {
  MakeManager();
  manager_->StartProbe(kIp, "stream", false);
  probe(0)->Finish("{\"type\":\"mtr\"}");
  Sync();
  ASSERT_EQ(1u, catcher_.reports().size());
  EXPECT_EQ("{\"type\":\"mtr\"}", catcher_.reports()[0]);
  EXPECT_EQ(kIp, catcher_.ips()[0]);
  EXPECT_EQ("MtrClientManager", catcher_.threads()[0]);
}

TEST_F(MtrClientManagerTest, FailedTraceIsDroppedButTheScheduleGoesOn) {
  MakeManager();
  manager_->StartProbe(kIp, "stream", false);
  probe(0)->Finish("");
  Sync();
  EXPECT_TRUE(catcher_.reports().empty());
  clock_.AdvanceTime(120 * kSecond);
  EXPECT_EQ(2, probe(0)->runs());  // the failure counted as a result
}

TEST_F(MtrClientManagerTest, StopDropsAResultStillQueued) {
  MakeManager();
  manager_->StartProbe(kIp, "stream", false);
  // The trace ends just as it is stopped: its result is queued behind the
  // stop, for a client that is going away.
  probe(0)->ReportOnStop("{\"late\":1}");
  manager_->StopProbe(kIp, "stream");
  Sync();
  EXPECT_TRUE(catcher_.reports().empty());
  EXPECT_EQ(0u, manager_->client_count());
}

TEST_F(MtrClientManagerTest, ClearAllProbeStopsEveryClient) {
  MakeManager();
  manager_->StartProbe(kIp, "a", false);
  manager_->StartProbe(kOtherIp, "b", false);
  EXPECT_EQ(2u, manager_->client_count());
  manager_->ClearAllProbe();
  EXPECT_EQ(0u, manager_->client_count());
  EXPECT_TRUE(probe(0)->stopped_and_joined());
  EXPECT_TRUE(probe(1)->stopped_and_joined());
  clock_.AdvanceTime(240 * kSecond);
  EXPECT_EQ(1, probe(0)->runs());  // no timer left behind
  // A requester list was cleared too: a new start makes a new client.
  manager_->StartProbe(kIp, "a", false);
  EXPECT_EQ(1u, manager_->client_count());
  EXPECT_EQ(3u, probes().size());
}

TEST_F(MtrClientManagerTest, RunningClientsKeepTheirInterval) {
  MakeManager();
  manager_->StartProbe(kIp, "stream", false);
  probe(0)->Finish("{}");
  manager_->SetMtrProbeInterval(300);
  clock_.AdvanceTime(120 * kSecond);
  EXPECT_EQ(2, probe(0)->runs());
}

TEST_F(MtrClientManagerTest, ProbeThatFailsToInitialiseTracesNothing) {
  MakeManager(-3);
  manager_->StartProbe(kIp, "stream", false);
  manager_->StartProbe(kIp, "stream", true);
  ASSERT_EQ(1u, probes().size());
  EXPECT_EQ(0, probe(0)->runs());
  clock_.AdvanceTime(240 * kSecond);
  EXPECT_EQ(0, probe(0)->runs());
}

}  // namespace
}  // namespace zelk
