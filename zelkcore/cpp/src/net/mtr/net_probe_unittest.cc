#include "net/mtr/net_probe_unix2.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/scoped_refptr.h"
#include "net/mtr/mtr_client_manager.h"
#include "net/mtr/route_lab.h"
#include "rtc_base/event.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/synchronization/mutex.h"
#include "system_wrappers/include/field_trial.h"

namespace zelk {
namespace {

constexpr char kLocalIp[] = "203.0.113.7";
constexpr int kResultWaitMs = 60000;

class ResultCatcher : public NetProbeObserver {
 public:
  void OnNetProbeResult(const std::string& ip,
                        const std::string& report) override {
    {
      webrtc::MutexLock lock(&mutex_);
      ip_ = ip;
      report_ = report;
      ++calls_;
    }
    done_.Set();
  }
  bool Wait() { return done_.Wait(kResultWaitMs); }
  std::string report() {
    webrtc::MutexLock lock(&mutex_);
    return report_;
  }
  std::string ip() {
    webrtc::MutexLock lock(&mutex_);
    return ip_;
  }
  int calls() {
    webrtc::MutexLock lock(&mutex_);
    return calls_;
  }

 private:
  webrtc::Mutex mutex_;
  rtc::Event done_;
  std::string ip_;
  std::string report_;
  int calls_ = 0;
};

Json::Value ParseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["allowSpecialFloats"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value,
                            &errors))
      << errors << " in " << text;
  return value;
}

struct TraceResult {
  bool reported = false;
  std::string ip;
  std::string report;
  Json::Value root;
  Json::Value hubs;
};

// Runs one trace from inside the lab's host namespace.
TraceResult Trace(const RouteLab& lab,
                  const std::string& target,
                  int tests,
                  const TraceTimings& timings = TraceTimings()) {
  TraceResult result;
  bool entered = lab.RunInHost([&] {
    ResultCatcher catcher;
    rtc::scoped_refptr<NetProbe> probe(
        new rtc::RefCountedObject<NetProbe>(&catcher, timings));
    EXPECT_EQ(0, probe->Init());
    probe->RunProbe(target, NetProbe::kDefaultProbeSize, tests, kLocalIp);
    result.reported = catcher.Wait();
    probe->Stop();
    probe->Join();
    EXPECT_LE(catcher.calls(), 1);
    result.ip = catcher.ip();
    result.report = catcher.report();
  });
  EXPECT_TRUE(entered) << "cannot enter the host namespace";
  if (!result.report.empty()) {
    result.root = ParseJson(result.report);
    Json::Value data = ParseJson(result.root["data"].asString());
    result.hubs = data["report"]["hubs"];
  }
  return result;
}

std::string Describe(const TraceResult& r) {
  return r.root.isNull() ? r.report : r.root["data"].asString();
}

// The family, and whether the host lets the process open ping sockets
// (else the probe goes through a raw socket).
struct RouteCase {
  IpFamily family;
  bool ping_allowed;
};

class NetProbeRouteTest : public ::testing::TestWithParam<RouteCase> {
 protected:
  void SetUp() override {
    std::string error;
    RouteLab::BuildResult built = lab_.Build(3, &error);
    if (built == RouteLab::BuildResult::kUnavailable)
      GTEST_SKIP() << "route probes need network namespaces: " << error;
    ASSERT_EQ(RouteLab::BuildResult::kReady, built) << error;
    if (!GetParam().ping_allowed) {
      ASSERT_TRUE(lab_.RefusePingSockets());
    }
  }
  IpFamily family() const { return GetParam().family; }

  RouteLab lab_;
};

TEST_P(NetProbeRouteTest, FindsTheDestinationAtItsHop) {
  std::string target = lab_.DestinationAddress(family());
  TraceResult r = Trace(lab_, target, 2);
  ASSERT_TRUE(r.reported);
  ASSERT_FALSE(r.report.empty());
  EXPECT_EQ(target, r.ip);
  EXPECT_EQ("mtr", r.root["type"].asString());
  EXPECT_EQ(kLocalIp, r.root["ip"].asString());
  EXPECT_EQ(target, r.root["remoteIp"].asString());
  EXPECT_LE(r.root["timeStart"].asInt64(), r.root["timeEnd"].asInt64());
  // Three routers, then the destination at hop 4 (not 30).
  ASSERT_EQ(4u, r.hubs.size()) << Describe(r);
  for (int router = 1; router <= 3; ++router) {
    EXPECT_EQ(lab_.NodeAddress(router, family()),
              r.hubs[router - 1]["host"].asString())
        << Describe(r);
  }
  const Json::Value& last = r.hubs[3];
  EXPECT_EQ(target, last["host"].asString());
  EXPECT_EQ(0, last["Loss%"].asInt());
  EXPECT_GE(last["Snt"].asInt(), 1);
  EXPECT_EQ(0, r.root["loss"].asInt());
  EXPECT_EQ(last["Avg"].asInt(), r.root["rtt"].asInt());
  for (const Json::Value& hop : r.hubs) {
    // Same clock for send and receive: a veth round trip is far below a
    // second (a wall-clock/monotonic mix would be off by decades).
    EXPECT_GE(hop["Best"].asInt(), 0);
    EXPECT_LT(hop["Wrst"].asInt(), 1000) << Describe(r);
    EXPECT_LE(hop["Best"].asInt(), hop["Wrst"].asInt());
  }
}

TEST_P(NetProbeRouteTest, SilentHopIsShownAsLoss) {
  ASSERT_TRUE(lab_.SilenceRouter(2)) << "nftables rules did not load";
  std::string target = lab_.DestinationAddress(family());
  TraceResult r = Trace(lab_, target, 2);
  ASSERT_FALSE(r.report.empty());
  ASSERT_EQ(4u, r.hubs.size()) << Describe(r);
  EXPECT_EQ(lab_.NodeAddress(1, family()), r.hubs[0]["host"].asString());
  const Json::Value& hole = r.hubs[1];
  EXPECT_EQ("Request timed out", hole["host"].asString());
  EXPECT_EQ(100, hole["Loss%"].asInt());
  EXPECT_GE(hole["Snt"].asInt(), 1);
  EXPECT_EQ(0, hole["Avg"].asInt());
  EXPECT_EQ(0, hole["Best"].asInt());
  EXPECT_EQ(0, hole["Wrst"].asInt());
  EXPECT_EQ(0, hole["StDev"].asInt());
  EXPECT_EQ(target, r.hubs[3]["host"].asString());
  EXPECT_EQ(0, r.hubs[3]["Loss%"].asInt());
}

TEST_P(NetProbeRouteTest, UnreachableDestinationClimbsToThirty) {
  ASSERT_TRUE(lab_.RejectUnroutedAtLastRouter()) << "nftables rules did not load";
  std::string target = RouteLab::UnroutedAddress(family());
  TraceTimings fast;
  fast.climb_interval_ms = 100;  // 30 hops in about three seconds
  TraceResult r = Trace(lab_, target, 1, fast);
  ASSERT_FALSE(r.report.empty());
  ASSERT_EQ(30u, r.hubs.size()) << Describe(r);
  EXPECT_EQ(lab_.NodeAddress(1, family()), r.hubs[0]["host"].asString());
  EXPECT_EQ(lab_.NodeAddress(2, family()), r.hubs[1]["host"].asString());
  for (int hop = 3; hop <= 30; ++hop) {
    // The last router answers every probe that reaches it.
    EXPECT_EQ(lab_.NodeAddress(3, family()),
              r.hubs[hop - 1]["host"].asString())
        << "hop " << hop << ": " << Describe(r);
  }
  EXPECT_EQ(0, r.root["loss"].asInt());
}

TEST_P(NetProbeRouteTest, DuplicatedReplyIsCountedOnce) {
  ASSERT_TRUE(lab_.DuplicateEchoReplies()) << "nftables rules did not load";
  std::string target = lab_.DestinationAddress(family());
  TraceResult r = Trace(lab_, target, 2);
  ASSERT_FALSE(r.report.empty());
  ASSERT_EQ(4u, r.hubs.size()) << Describe(r);
  const Json::Value& last = r.hubs[3];
  int sent = last["Snt"].asInt();
  ASSERT_GE(sent, 1);
  // Every echo reply really arrived twice.
  EXPECT_GE(lab_.HostEchoRepliesReceived(), 2 * sent);
  EXPECT_EQ(0, last["Loss%"].asInt()) << Describe(r);
  EXPECT_EQ(0, r.root["loss"].asInt());
}

TEST_P(NetProbeRouteTest, TimeLimitCutsATraceThatReportsWhatItHas) {
  // Nothing past the last router answers, and the trace may take 1.5 s.
  ASSERT_TRUE(lab_.SilenceRouter(3)) << "nftables rules did not load";
  ASSERT_TRUE(lab_.Exec(3, "nft add rule inet zmtr_silent out drop"));
  TraceTimings timings;
  timings.time_limit_per_test_ms = 1500;
  TraceResult r = Trace(lab_, RouteLab::UnroutedAddress(family()), 1, timings);
  ASSERT_TRUE(r.reported);
  ASSERT_FALSE(r.report.empty());
  // Climbing every 500 ms, hops 3 and 4 were probed before the cut; their
  // probes had not had their time-out, so they are neither answered nor
  // lost, and the report ends with the routers that answered.
  ASSERT_EQ(2u, r.hubs.size()) << Describe(r);
  EXPECT_EQ(lab_.NodeAddress(1, family()), r.hubs[0]["host"].asString());
  EXPECT_EQ(lab_.NodeAddress(2, family()), r.hubs[1]["host"].asString());
  EXPECT_LT(r.root["timeEnd"].asInt64() - r.root["timeStart"].asInt64(),
            5000);
}

INSTANTIATE_TEST_SUITE_P(
    Sockets,
    NetProbeRouteTest,
    ::testing::Values(RouteCase{IpFamily::kV4, true},
                      RouteCase{IpFamily::kV6, true},
                      RouteCase{IpFamily::kV4, false},
                      RouteCase{IpFamily::kV6, false}),
    [](const ::testing::TestParamInfo<RouteCase>& info) {
      return std::string(info.param.family == IpFamily::kV4 ? "IPv4"
                                                            : "IPv6") +
             (info.param.ping_allowed ? "Ping" : "Raw");
    });

TEST(NetProbeTest, EmptyTargetReportsFailure) {
  ResultCatcher catcher;
  rtc::scoped_refptr<NetProbe> probe(
      new rtc::RefCountedObject<NetProbe>(&catcher));
  probe->RunProbe("", NetProbe::kDefaultProbeSize, 1, kLocalIp);
  ASSERT_TRUE(catcher.Wait());
  probe->Join();
  EXPECT_EQ("", catcher.report());
  EXPECT_FALSE(probe->running());
}

// Keeps the reported log records.
class ReportSink : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string&) override {}
  void OnLogMessage(const std::string& message,
                    rtc::LoggingSeverity severity,
                    uint32_t,
                    uint32_t,
                    bool report) override {
    if (!report)
      return;
    webrtc::MutexLock lock(&mutex_);
    reports_.push_back({severity, message});
  }
  // The reported records that contain `text`.
  std::vector<std::pair<rtc::LoggingSeverity, std::string>> Find(
      const std::string& text) {
    webrtc::MutexLock lock(&mutex_);
    std::vector<std::pair<rtc::LoggingSeverity, std::string>> found;
    for (const auto& r : reports_) {
      if (r.second.find(text) != std::string::npos)
        found.push_back(r);
    }
    return found;
  }

 private:
  webrtc::Mutex mutex_;
  std::vector<std::pair<rtc::LoggingSeverity, std::string>> reports_;
};

TEST(NetProbeTest, NoIcmpSocketFailsEveryTraceAndIsReportedOnce) {
  RouteLab lab;
  std::string error;
  RouteLab::BuildResult built = lab.Build(0, &error);
  if (built == RouteLab::BuildResult::kUnavailable)
    GTEST_SKIP() << "route probes need network namespaces: " << error;
  ASSERT_EQ(RouteLab::BuildResult::kReady, built) << error;
  ASSERT_TRUE(lab.RefusePingSockets());
  NetProbe::ForgetUnavailableReportForTesting();
  ReportSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_NONE);
  int traces = 0;
  bool entered = lab.RunInHost([&] {
    ASSERT_TRUE(RouteLab::DropRawSocketCapability());
    for (IpFamily family : {IpFamily::kV4, IpFamily::kV6, IpFamily::kV4}) {
      ResultCatcher catcher;
      rtc::scoped_refptr<NetProbe> probe(
          new rtc::RefCountedObject<NetProbe>(&catcher));
      probe->RunProbe(lab.DestinationAddress(family),
                      NetProbe::kDefaultProbeSize, 1, kLocalIp);
      EXPECT_TRUE(catcher.Wait());
      probe->Join();
      EXPECT_EQ("", catcher.report()) << "a trace without a socket fails";
      ++traces;
    }
  });
  rtc::LogMessage::RemoveLogToStream(&sink);
  ASSERT_TRUE(entered);
  EXPECT_EQ(3, traces);
  auto reported = sink.Find("mtr route probes cannot run: ");
  ASSERT_EQ(1u, reported.size()) << "reported once, not per trace";
  EXPECT_EQ(rtc::LS_ERROR, reported[0].first);
  EXPECT_NE(std::string::npos,
            reported[0].second.find("ping_group_range \"1 0\""))
      << reported[0].second;
  EXPECT_NE(std::string::npos, reported[0].second.find("CAP_NET_RAW"))
      << reported[0].second;
}

TEST(NetProbeTest, StopEndsATraceWithoutReport) {
  RouteLab lab;
  std::string error;
  RouteLab::BuildResult built = lab.Build(0, &error);
  if (built == RouteLab::BuildResult::kUnavailable)
    GTEST_SKIP() << "route probes need network namespaces: " << error;
  ASSERT_EQ(RouteLab::BuildResult::kReady, built) << error;
  bool entered = lab.RunInHost([&] {
    ResultCatcher catcher;
    rtc::scoped_refptr<NetProbe> probe(
        new rtc::RefCountedObject<NetProbe>(&catcher));
    // Ten rounds would take about ten seconds.
    probe->RunProbe(lab.DestinationAddress(IpFamily::kV4),
                    NetProbe::kDefaultProbeSize, 10, kLocalIp);
    EXPECT_TRUE(probe->running());
    probe->Stop();
    probe->Join();
    EXPECT_FALSE(probe->running());
    EXPECT_EQ(0, catcher.calls());
  });
  EXPECT_TRUE(entered);
}

TEST(MtrClientManagerRouteTest, ManagerReportsARealTrace) {
  RouteLab lab;
  std::string error;
  RouteLab::BuildResult built = lab.Build(1, &error);
  if (built == RouteLab::BuildResult::kUnavailable)
    GTEST_SKIP() << "route probes need network namespaces: " << error;
  ASSERT_EQ(RouteLab::BuildResult::kReady, built) << error;
  webrtc::field_trial::InitFieldTrialsFromString("Zelk-MtrAndroid/Enabled/");
  const std::string target = lab.DestinationAddress(IpFamily::kV4);
  std::string report;
  bool entered = lab.RunInHost([&] {
    // Made here, the manager's thread and the probes it starts live in the
    // host namespace.
    ResultCatcher catcher;
    rtc::scoped_refptr<MtrClientManager> manager(
        new rtc::RefCountedObject<MtrClientManager>(&catcher));
    manager->SetLocalPublicIp(kLocalIp);
    manager->StartProbe(target, "test", false);
    EXPECT_TRUE(catcher.Wait());
    report = catcher.report();
    EXPECT_EQ(target, catcher.ip());
    manager->StopProbe(target, "test");
    EXPECT_EQ(0u, manager->client_count());
  });
  webrtc::field_trial::InitFieldTrialsFromString("");
  ASSERT_TRUE(entered);
  ASSERT_FALSE(report.empty());
  Json::Value root = ParseJson(report);
  EXPECT_EQ(kLocalIp, root["ip"].asString());
  Json::Value data = ParseJson(root["data"].asString());
  EXPECT_EQ(10, data["report"]["mtr"]["tests"].asInt());
  const Json::Value& hubs = data["report"]["hubs"];
  ASSERT_EQ(2u, hubs.size()) << root["data"].asString();
  EXPECT_EQ(lab.NodeAddress(1, IpFamily::kV4), hubs[0]["host"].asString());
  EXPECT_EQ(target, hubs[1]["host"].asString());
  EXPECT_EQ(0, root["loss"].asInt());
}

}  // namespace
}  // namespace zelk
