// The VT manager and client against the service's two VT endpoints (primary
// and backup) over HTTPS on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json_helpers.h"
#include "net/http/mrl_http_client.h"
#include "rtc_base/ssl_adapter.h"
#include "rtc_base/test/log_line_sink.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"
#include "support/service_process.h"
#include "vt/zcore_vt_request_manager.h"

namespace zelk {
namespace {

constexpr char kSig[] = "sig-secret-7f3a";
constexpr char kKcpAuth[] = "kcp-auth-secret-91";
constexpr char kNodeQuery[] = "token=node-token-secret-55";
constexpr int kWaitMs = 20000;

struct Outcome {
  int type = -1;
  std::string text;
  int32_t code = 0;
  std::string message;
  std::string thread;
};

// What the manager reports, as the engine would receive it on its thread.
class Outcomes {
 public:
  ZcoreVTRequestManager::ResultCallback Callback() {
    return [this](int type, const std::string& text, int32_t code, const std::string& message) {
      rtc::Thread* current = rtc::Thread::Current();
      std::lock_guard<std::mutex> lock(mutex_);
      items_.push_back({type, text, code, message, current ? current->name() : ""});
      changed_.notify_all();
    };
  }
  bool WaitFor(size_t count, int timeout_ms = kWaitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return items_.size() >= count; });
  }
  std::vector<Outcome> items() {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Outcome> items_;
};

class VTRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new test::ServiceProcess();
    ASSERT_TRUE(service_->Start({"vt", "vt:backup", "room"})) << service_->error();
    ASSERT_TRUE(rtc::SSLAdapter::SetTrustedCaFileForTesting(service_->ca_path()));
  }
  static void TearDownTestSuite() {
    MrlHttpClient::ReleaseHttpRequestThread();
    rtc::SSLAdapter::SetTrustedCaFileForTesting("");
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(service_);
    Ctl("reset");
    // A KCP node with its authentication, besides the room node the service runs.
    Json::Value config;
    Json::Value ws_node, kcp_node;
    ws_node["location"] = "room";
    ws_node["url"] = "ws://127.0.0.1:" + std::to_string(service_->port("room")) + "/?" +
                     kNodeQuery;
    kcp_node["location"] = "kcp";
    kcp_node["kcpurl"] = std::string("kcp://127.0.0.1:9?auth=") + kKcpAuth;
    config["proxies"].append(ws_node);
    config["proxies"].append(kcp_node);
    Ctl("vt/config", config);
    work_thread_ = rtc::Thread::Create();
    work_thread_->SetName("zelkcore_thread", nullptr);
    work_thread_->Start();
    sink_ = std::make_unique<rtc::test::LogLineSink>();
    manager_ = std::make_unique<ZcoreVTRequestManager>(work_thread_.get(), outcomes_.Callback());
  }

  void TearDown() override {
    DestroyManager();
    work_thread_->Stop();
  }

  // Waits for every client's exchange to end; the logs are complete after it.
  void DestroyManager() {
    if (!manager_) return;
    work_thread_->Invoke<void>(RTC_FROM_HERE, [&] { manager_.reset(); });
  }

  static Json::Value Ctl(const std::string& command,
                         Json::Value body = Json::Value(Json::objectValue)) {
    Json::Value reply = service_->Control(command, body);
    EXPECT_TRUE(reply["ok"].asBool()) << command << ": " << JsonValueToString(reply);
    return reply;
  }
  static void Answer(Json::Value rule) { Ctl("vt/answer", rule); }
  static Json::Value Answers() { return Ctl("vt/answers")["answers"]; }
  static Json::Value Requests(const std::string& server, const std::string& path) {
    Json::Value body;
    body["server"] = server;
    body["path"] = path;
    return Ctl("http/requests", body)["requests"];
  }
  static int TokenRequests(const std::string& server) {
    return static_cast<int>(Requests(server, ZcoreVTRequestClient::kPath).size());
  }

  static ZcoreVTRequestParams Params(const std::string& user = "u1") {
    ZcoreVTRequestParams params;
    params.app_id = "app1";
    params.room_id = "room1";
    params.user_id = user;
    params.sig = kSig;
    params.comments = "c1";
    params.version = "1.0.0";
    params.platform = "Linux";
    params.device_id = "dev1";
    params.api_url = "https://localhost:" + std::to_string(service_->port("vt"));
    params.backup_api_url = "https://localhost:" + std::to_string(service_->port("backup"));
    return params;
  }

  void RequestVT(const ZcoreVTRequestParams& params) {
    work_thread_->Invoke<void>(RTC_FROM_HERE, [&] { manager_->RequestVT(params); });
  }
  int64_t TimedOnWorkThread(std::function<void()> task) {
    const int64_t start = rtc::TimeMillis();
    work_thread_->Invoke<void>(RTC_FROM_HERE, task);
    return rtc::TimeMillis() - start;
  }
  bool HasResult(const std::string& client_id, ZcoreVTResult* out = nullptr) {
    return work_thread_->Invoke<bool>(RTC_FROM_HERE, [&] {
      const ZcoreVTResult* result = manager_->GetResult(client_id);
      if (result && out) *out = *result;
      return result != nullptr;
    });
  }

  // No line holds the signature, a node's authentication or any token sent.
  void ExpectNoSecretsLogged() {
    std::vector<std::string> secrets = {kSig, kKcpAuth, kNodeQuery};
    for (const Json::Value& answer : Answers()) {
      if (!answer["ut"].asString().empty()) secrets.push_back(answer["ut"].asString());
    }
    for (const std::string& line : sink_->lines) {
      for (size_t i = 0; i < secrets.size(); ++i) {
        // Named by its place only: a failing run must not print it either.
        EXPECT_EQ(std::string::npos, line.find(secrets[i]))
            << "secret #" << i << " in the line beginning " << line.substr(0, 60);
      }
    }
  }

  static test::ServiceProcess* service_;
  std::unique_ptr<rtc::Thread> work_thread_;
  std::unique_ptr<rtc::test::LogLineSink> sink_;
  Outcomes outcomes_;
  std::unique_ptr<ZcoreVTRequestManager> manager_;
};

test::ServiceProcess* VTRequestTest::service_ = nullptr;

TEST_F(VTRequestTest, NewResultThenTheCachedOneWithoutARequest) {
  Json::Value config;
  config["report"]["rtc"]["video_loss_rate_threshold"] = 40;
  config["settings"]["extend"] = "2044";
  config["settings"]["sdk_kcp_timeout"] = "7000";
  config["canary"]["a"] = "1";
  config["canary"]["b"] = 2;
  Ctl("vt/config", config);

  RequestVT(Params());
  ASSERT_TRUE(outcomes_.WaitFor(1));
  Outcome first = outcomes_.items()[0];
  EXPECT_EQ(kVTOutcomeNew, first.type);
  EXPECT_EQ(0, first.code);
  EXPECT_EQ("", first.message);
  EXPECT_EQ("zelkcore_thread", first.thread);
  Json::Value sent = Answers();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(sent[0]["body"].asString(), first.text);

  ZcoreVTResult result;
  ASSERT_TRUE(HasResult("room1@app1@u1", &result));
  EXPECT_TRUE(HasResult(""));
  EXPECT_EQ(sent[0]["ut"].asString(), result.ut);
  EXPECT_EQ("a,1,b,2", result.canary);
  EXPECT_EQ(40, result.video_loss_rate_threshold);
  EXPECT_EQ(7000, result.sdk_kcp_timeout);
  EXPECT_EQ(2, result.extend_svc);
  EXPECT_EQ("127.0.0.1", result.client_ip);
  EXPECT_EQ("trace-1", result.trace);
  EXPECT_EQ(kSig, result.sig);
  EXPECT_NE(std::string::npos, result.services.find(kKcpAuth));

  // The body the service got: the members in their order, no client address.
  Json::Value requests = Requests("vt", ZcoreVTRequestClient::kPath);
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(
      "{\"sig\":\"sig-secret-7f3a\",\"app_id\":\"app1\",\"room_id\":\"room1\","
      "\"user_id\":\"u1\",\"comments\":\"c1\",\"version\":\"1.0.0\",\"device_id\":\"dev1\","
      "\"platform\":\"Linux\"}",
      requests[0]["body"].asString());
  EXPECT_EQ("POST", requests[0]["method"].asString());

  RequestVT(Params());
  ASSERT_TRUE(outcomes_.WaitFor(2));
  Outcome second = outcomes_.items()[1];
  EXPECT_EQ(kVTOutcomeCached, second.type);
  EXPECT_EQ("", second.text);
  EXPECT_EQ(0, second.code);
  DestroyManager();
  EXPECT_EQ(1, TokenRequests("vt"));
  EXPECT_EQ(0, TokenRequests("backup"));
  EXPECT_EQ(2u, outcomes_.items().size());
  EXPECT_TRUE(sink_->Has("send vt request, param: {\"sig\":\"******\""));
  EXPECT_TRUE(sink_->Has("OnGetVTResult, response: ["));
  EXPECT_TRUE(sink_->Has("Create a new vt client, clientId: room1@app1@u1"));
  ExpectNoSecretsLogged();
}

struct FailureCase {
  const char* fail;
  int32_t code;
  const char* prefix;
  bool message_holds_token;
};

class VTRequestFailureTest : public VTRequestTest,
                             public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VTRequestFailureTest, ReportsTheCodeWithTheWholeMessageAndLogsItMasked) {
  const FailureCase& c = GetParam();
  Json::Value rule;
  rule["fail"] = c.fail;
  Answer(rule);
  RequestVT(Params());
  ASSERT_TRUE(outcomes_.WaitFor(1));
  Outcome outcome = outcomes_.items()[0];
  EXPECT_EQ(kVTOutcomeFailed, outcome.type);
  EXPECT_EQ(c.code, outcome.code);
  EXPECT_EQ("", outcome.text);
  EXPECT_EQ(0u, outcome.message.find(c.prefix)) << outcome.message;
  Json::Value sent = Answers();
  ASSERT_EQ(1u, sent.size());
  if (c.message_holds_token) {
    EXPECT_NE(std::string::npos, outcome.message.find(sent[0]["ut"].asString()));
  }
  EXPECT_NE(std::string::npos, outcome.message.find(kKcpAuth));
  EXPECT_FALSE(HasResult(""));
  DestroyManager();
  EXPECT_EQ(1, TokenRequests("vt"));
  EXPECT_TRUE(sink_->Has("vt request failed, code: " + std::to_string(c.code)));
  ExpectNoSecretsLogged();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VTRequestFailureTest,
    ::testing::Values(
        FailureCase{"not_json", -1, "VT response data is not valid json format:", true},
        FailureCase{"no_data", -2, "No 'data' item in VT response: ", true},
        FailureCase{"no_ut", -3, "No 'ut' item in VT response: ", false},
        FailureCase{"ut_parts", -4, "UT item format is invalid: ", true},
        FailureCase{"empty_payload", -5, "UT item does not contain correct payload: ", true},
        FailureCase{"bad_payload", -6, "Failed to parse UT payload: ", true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.fail); });

TEST_F(VTRequestTest, FourTransportFailuresAlternateTheEndpointsAndReportOnce) {
  Json::Value rule;
  rule["status"] = 503;
  Answer(rule);
  RequestVT(Params());
  ASSERT_TRUE(outcomes_.WaitFor(1));
  DestroyManager();
  std::vector<Outcome> items = outcomes_.items();
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(kVTOutcomeFailed, items[0].type);
  EXPECT_EQ(503, items[0].code);
  EXPECT_NE(std::string::npos, items[0].message.find("http requset failed:"));
  std::vector<std::string> order;
  for (const Json::Value& answer : Answers()) order.push_back(answer["server"].asString());
  EXPECT_EQ((std::vector<std::string>{"vt", "backup", "vt", "backup"}), order);
  ExpectNoSecretsLogged();
}

TEST_F(VTRequestTest, TheBackupAnswersAfterThePrimaryFails) {
  Json::Value rule;
  rule["server"] = "vt";
  rule["status"] = 500;
  Answer(rule);
  RequestVT(Params());
  ASSERT_TRUE(outcomes_.WaitFor(1));
  Outcome outcome = outcomes_.items()[0];
  EXPECT_EQ(kVTOutcomeNew, outcome.type);
  Json::Value sent = Answers();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ("backup", sent[1]["server"].asString());
  EXPECT_EQ(sent[1]["body"].asString(), outcome.text);
}

TEST_F(VTRequestTest, AResultOfAnotherKindIsStoredButAskedForAgain) {
  Json::Value config;
  config["m"] = 1;
  Ctl("vt/config", config);
  RequestVT(Params());
  ASSERT_TRUE(outcomes_.WaitFor(1));
  ZcoreVTResult result;
  ASSERT_TRUE(HasResult("", &result));
  EXPECT_EQ(1, result.m);
  RequestVT(Params());
  ASSERT_TRUE(outcomes_.WaitFor(2));
  EXPECT_EQ(kVTOutcomeNew, outcomes_.items()[1].type);
  EXPECT_EQ(2, TokenRequests("vt"));
}

TEST_F(VTRequestTest, AStaleAnswerIsIgnored) {
  Json::Value rule;
  rule["delay_ms"] = 1500;
  rule["times"] = 1;
  Answer(rule);
  RequestVT(Params("u1"));
  Json::Value wait;
  wait["timeout_ms"] = kWaitMs;
  ASSERT_TRUE(Ctl("vt/wait", wait)["reached"].asBool());
  RequestVT(Params("u2"));
  ASSERT_TRUE(outcomes_.WaitFor(1));
  EXPECT_FALSE(HasResult("room1@app1@u1"));
  EXPECT_TRUE(HasResult("room1@app1@u2"));
  DestroyManager();
  std::vector<Outcome> items = outcomes_.items();
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(kVTOutcomeNew, items[0].type);
  Json::Value sent = Answers();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(sent[1]["body"].asString(), items[0].text);
  EXPECT_TRUE(sink_->Has("already close, ignore"));
  ExpectNoSecretsLogged();
}

TEST_F(VTRequestTest, AnAddressAlwaysInaccurateIsLookedUpAndResentOnce) {
  Json::Value config;
  config["ip_accurate"] = false;
  config["lookup_ip"] = "10.9.8.7";
  Ctl("vt/config", config);
  RequestVT(Params());
  ASSERT_TRUE(outcomes_.WaitFor(1));
  ZcoreVTResult result;
  ASSERT_TRUE(HasResult("", &result));
  DestroyManager();
  std::vector<Outcome> items = outcomes_.items();
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(kVTOutcomeNew, items[0].type);
  Json::Value sent = Answers();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(sent[1]["body"].asString(), items[0].text);
  EXPECT_EQ(sent[1]["ut"].asString(), result.ut);
  EXPECT_EQ("10.9.8.7", result.client_ip);
  Json::Value posts = Requests("vt", ZcoreVTRequestClient::kPath);
  ASSERT_EQ(2u, posts.size());
  EXPECT_EQ(std::string::npos, posts[0]["body"].asString().find("client_ip"));
  EXPECT_NE(std::string::npos, posts[1]["body"].asString().find("\"client_ip\":\"10.9.8.7\"}"));
  EXPECT_EQ(1u, Requests("vt", "/vrm/api/client_ip").size());
  ExpectNoSecretsLogged();
}

TEST_F(VTRequestTest, TheFirstAnswerStandsWhenTheResendFails) {
  Json::Value config;
  config["ip_accurate"] = false;
  config["lookup_ip"] = "10.9.8.7";
  Ctl("vt/config", config);
  Json::Value first;
  first["times"] = 1;
  Answer(first);
  Json::Value refuse;
  refuse["status"] = 502;
  Answer(refuse);
  RequestVT(Params());
  ASSERT_TRUE(outcomes_.WaitFor(1));
  ZcoreVTResult result;
  ASSERT_TRUE(HasResult("", &result));
  DestroyManager();
  std::vector<Outcome> items = outcomes_.items();
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(kVTOutcomeNew, items[0].type);
  Json::Value sent = Answers();
  ASSERT_EQ(5u, sent.size());  // the answer, then the re-send and its three retries
  EXPECT_EQ(sent[0]["body"].asString(), items[0].text);
  EXPECT_EQ("10.9.8.7", result.client_ip);
}

// A request in flight never holds up the engine's thread: the service delays
// its answer 5 s, and a newer request and a clear return at once.
TEST_F(VTRequestTest, ADelayedAnswerNeverHoldsUpTheWorkThread) {
  Json::Value rule;
  rule["delay_ms"] = 5000;
  rule["times"] = 1;
  Answer(rule);
  RequestVT(Params("u1"));
  Json::Value wait;
  wait["timeout_ms"] = kWaitMs;
  ASSERT_TRUE(Ctl("vt/wait", wait)["reached"].asBool());

  EXPECT_LT(TimedOnWorkThread([&] { manager_->RequestVT(Params("u2")); }), 100);
  EXPECT_LT(TimedOnWorkThread([&] { manager_->Clear(); }), 100);
  EXPECT_LT(TimedOnWorkThread([&] { manager_->RequestVT(Params("u3")); }), 100);
  ASSERT_TRUE(outcomes_.WaitFor(1));
  EXPECT_TRUE(HasResult("room1@app1@u3"));
  DestroyManager();
  std::vector<Outcome> items = outcomes_.items();
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(kVTOutcomeNew, items[0].type);
  // The closed u2 client may still have sent its request, before or after u3's.
  int reported = 0;
  for (const Json::Value& answer : Answers()) {
    if (answer["body"].asString() != items[0].text) continue;
    ++reported;
    EXPECT_NE(std::string::npos, answer["request"].asString().find("\"user_id\":\"u3\""));
  }
  EXPECT_EQ(1, reported);
  ExpectNoSecretsLogged();
}

}  // namespace
}  // namespace zelk
