#include "sdk/sdk_base/mrl_error_reporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/http/mrl_http_client.h"
#include "net/protocol/websocket/url.h"
#include "rtc_base/fake_clock.h"
#include "api/scoped_refptr.h"
#include "rtc_base/ref_counted_object.h"
#include "support/service_process.h"

namespace zelk {
namespace {

class FakeMetrics : public ZELKCoreDeviceMetricsProvider {
 public:
  int GetAppCpu() override { return 1; }
  int32_t GetAppMemUsage() override { return 0; }
  int GetSysCpu() override { return 2; }
  int GetMemUsage() override { return 3; }
  int GetWifiStrength() override { return 4; }
  std::string GetNetworkType() override { return "wifi 5g"; }
  std::string GetVideoRenderStates(const std::string&, int32_t) override { return {}; }
};

MrlDeviceInfo Device() {
  MrlDeviceInfo info;
  info.device = "Pixel 7";
  info.platform = "android";
  info.version = "2.1.0";
  return info;
}

TEST(UrlEncodeTest, KeepsUnreservedAndEncodesTheRest) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"a&b=c?d/e", "a%26b%3Dc%3Fd%2Fe"},
      {"\r\n", "%0D%0A"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.out, UrlEncode(c.in)) << c.in;
}

TEST(MrlErrorReporterTest, Constants) {
  EXPECT_EQ(8000, MrlErrorReporter::kRequestTimeoutMs);
  EXPECT_EQ(8000, MrlErrorReporter::kRetrySteps * MrlErrorReporter::kRetryStepMs);
  EXPECT_STREQ("ErrorReportThread", MrlErrorReporter::kThreadName);
}

TEST(MrlErrorReporterTest, RefusalRules) {
  struct {
    int code;
    bool permanent;
  } cases[] = {{0, false},   {400, true},  {404, true},  {414, true}, {408, false},
               {429, false}, {500, false}, {503, false}, {302, false}, {-1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.permanent, MrlErrorReporter::IsPermanentRefusal(c.code)) << c.code;
  }
}

TEST(MrlErrorReporterTest, QueryText) {
  rtc::scoped_refptr<MrlErrorReporter> reporter(new rtc::RefCountedObject<MrlErrorReporter>());
  reporter->Init("http://127.0.0.1:1/zelksdkreport", Device());
  EXPECT_EQ(
      "http://127.0.0.1:1/zelksdkreport?appid=my%20app%C3%A9&rid=r1&uid=u1&rtc_type=0&sdk_ver=2.1.0"
      "&os=android&err_code=-3301&network_type=unknown&device=Pixel%207",
      reporter->BuildReportUrl("my app\xC3\xA9", "r1", "u1", -3301, "", ""));
  FakeMetrics metrics;
  reporter->SetDeviceMetricsProvider(&metrics);
  EXPECT_EQ(
      "http://127.0.0.1:1/zelksdkreport?appid=a&rid=r&uid=u&rtc_type=0&sdk_ver=2.1.0&os=android"
      "&err_code=9002&network_type=wifi%205g&device=Pixel%207&msg=no%20answer&ext=%7B%7D",
      reporter->BuildReportUrl("a", "r", "u", 9002, "no answer", "{}"));
  reporter->Destroy();
}

class MrlErrorReporterServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new test::ServiceProcess();
    ASSERT_TRUE(service_->Start({"http"})) << service_->error();
  }
  static void TearDownTestSuite() {
    MrlHttpClient::ReleaseHttpRequestThread();
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(service_);
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
    reporter_ = new rtc::RefCountedObject<MrlErrorReporter>();
  }
  void TearDown() override {
    if (reporter_) reporter_->Destroy();
  }

  std::string ReportUrl() const { return service_->Url("http", "http", "/zelksdkreport", "127.0.0.1"); }

  // Waits (real time, bounded) until the fixture saw `count` reports.
  Json::Value WaitReports(int count, int timeout_ms = 5000) {
    Json::Value body;
    body["what"] = "request";
    body["path"] = "/zelksdkreport";
    body["count"] = count;
    body["timeout_ms"] = timeout_ms;
    return service_->Control("http/wait", body);
  }
  Json::Value Reports() { return service_->Control("http/reports")["reports"]; }

  void AddRule(int status, int times) {
    Json::Value rule;
    rule["path"] = "/zelksdkreport";
    rule["status"] = status;
    rule["times"] = times;
    ASSERT_TRUE(service_->Control("http/rule", rule)["ok"].asBool());
  }

  static test::ServiceProcess* service_;
  rtc::scoped_refptr<MrlErrorReporter> reporter_;
};

test::ServiceProcess* MrlErrorReporterServiceTest::service_ = nullptr;

TEST_F(MrlErrorReporterServiceTest, SendsReportsInOrder) {
  // Before Init nothing is queued.
  reporter_->ReportError("app", "room", "early", 1, "", "");
  reporter_->Init(ReportUrl(), Device());
  reporter_->ReportError("app", "room", "u1", -3301, "join failed", "");
  reporter_->ReportError("app", "room", "u2", 9002, "", "{\"s\":1}");
  ASSERT_TRUE(WaitReports(2)["reached"].asBool());
  Json::Value reports = Reports();
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ("u1", reports[0]["params"]["uid"].asString());
  EXPECT_EQ("-3301", reports[0]["params"]["err_code"].asString());
  EXPECT_EQ("join failed", reports[0]["params"]["msg"].asString());
  EXPECT_EQ("GET", reports[0]["method"].asString());
  EXPECT_EQ("u2", reports[1]["params"]["uid"].asString());
  EXPECT_EQ("{\"s\":1}", reports[1]["params"]["ext"].asString());
  EXPECT_EQ("unknown", reports[1]["params"]["network_type"].asString());
  EXPECT_EQ(0, reporter_->last_result());
}

TEST_F(MrlErrorReporterServiceTest, RefusedForGoodIsDroppedNotRetried) {
  for (int status : {400, 404, 414}) {
    SCOPED_TRACE(status);
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
    reporter_ = new rtc::RefCountedObject<MrlErrorReporter>();
    reporter_->Init(ReportUrl(), Device());
    AddRule(status, 1);
    reporter_->ReportError("app", "room", "first", 1, "", "");
    reporter_->ReportError("app", "room", "second", 2, "", "");
    ASSERT_TRUE(WaitReports(2)["reached"].asBool());
    Json::Value reports = Reports();
    EXPECT_EQ("first", reports[0]["params"]["uid"].asString());
    EXPECT_EQ("second", reports[1]["params"]["uid"].asString());
    // No third request: the refused one is gone.
    EXPECT_FALSE(WaitReports(3, 200)["reached"].asBool());
    EXPECT_EQ(1, reporter_->dropped_reports());
    reporter_->Destroy();
  }
}

TEST_F(MrlErrorReporterServiceTest, PassingFailureIsRetriedEightSecondsLater) {
  // One clock for all rounds: the process-wide HTTP thread reads it.
  rtc::ScopedFakeClock clock;
  for (int status : {503, 408, 429}) {
    SCOPED_TRACE(status);
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
    reporter_ = new rtc::RefCountedObject<MrlErrorReporter>();
    reporter_->Init(ReportUrl(), Device());
    AddRule(status, 1);
    reporter_->ReportError("app", "room", "first", 1, "", "");
    reporter_->ReportError("app", "room", "second", 2, "", "");
    // The pause counts from the failure, which is seen once its result is.
    ASSERT_TRUE(WaitReports(1)["reached"].asBool());
    for (int i = 0; i < 5000 && reporter_->last_result() != status; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(status, reporter_->last_result());
    // One millisecond short of eight seconds: still waiting, and the second
    // report waits behind.
    for (int i = 0; i < 7; ++i) clock.AdvanceTime(1000);
    clock.AdvanceTime(999);
    EXPECT_FALSE(WaitReports(2, 200)["reached"].asBool());
    clock.AdvanceTime(1);
    ASSERT_TRUE(WaitReports(2)["reached"].asBool())
        << "last result " << reporter_->last_result();
    ASSERT_TRUE(WaitReports(3)["reached"].asBool());
    Json::Value reports = Reports();
    EXPECT_EQ("first", reports[0]["params"]["uid"].asString());
    EXPECT_EQ("first", reports[1]["params"]["uid"].asString());
    EXPECT_EQ("second", reports[2]["params"]["uid"].asString());
    EXPECT_EQ(0, reporter_->dropped_reports());
    reporter_->Destroy();
  }
}

TEST_F(MrlErrorReporterServiceTest, QueueIsBoundedWhileEndpointIsDown) {
  rtc::ScopedFakeClock clock;
  // Nothing listens on port 1: every send fails and is retried.
  reporter_->Init("http://127.0.0.1:1/zelksdkreport", Device());
  const int kReports = 300;
  for (int i = 0; i < kReports; ++i) reporter_->ReportError("app", "room", "u", i, "", "");
  EXPECT_GE(reporter_->dropped_reports(),
            kReports - 2 * static_cast<int>(MrlErrorReporter::kMaxPendingReports));
  // Destroy ends the retry wait at once, fake clock or not.
  reporter_->Destroy();
  reporter_->ReportError("app", "room", "after", 1, "", "");
  EXPECT_FALSE(WaitReports(1, 100)["reached"].asBool());
}

}  // namespace
}  // namespace zelk
