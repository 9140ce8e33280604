// The signal client against the local signalling service over real
// loopback WebSocket links, plain and TLS (certificates verified against
// the service's CA).

#include <memory>
#include <string>
#include <vector>

#include "base/json_helpers.h"
#include "gtest/gtest.h"
#include "net/jsonrpc2/failing_signal_transport.h"
#include "net/jsonrpc2/signal_client.h"
#include "net/jsonrpc2/signal_client_test_util.h"
#include "net/protocol/websocket/websocket_test_util.h"
#include "net/protocol/websocket/websocketclient.h"
#include "rtc_base/auto_socket_server_thread.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/ssl_adapter.h"
#include "support/service_process.h"

namespace zelk {
namespace {

using test::RecordingAck;
using test::RecordingObserver;
using test::RunFor;
using test::RunUntil;

class SignalClientWebSocketTest : public ::testing::TestWithParam<const char*> {
 public:
  static void SetUpTestSuite() {
    service_ = new test::ServiceProcess();
    if (!service_->Start({"ws", "wss", "ws:wsbackup", "wss:wssbackup"})) {
      ADD_FAILURE() << "service: " << service_->error();
    }
    EXPECT_TRUE(rtc::SSLAdapter::SetTrustedCaFileForTesting(service_->ca_path()));
  }
  static void TearDownTestSuite() {
    rtc::SSLAdapter::SetTrustedCaFileForTesting("");
    delete service_;
    service_ = nullptr;
  }

 protected:
  SignalClientWebSocketTest() : thread_(&server_) {}

  void SetUp() override {
    ASSERT_TRUE(service_->running());
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
  }
  void TearDown() override { Release(); }

  void Release() {
    if (!client_) return;
    client_->ClearObserver();
    client_->Disconnect();
    client_ = nullptr;
    RunFor(10);
  }

  std::string scheme() const { return GetParam(); }
  std::string backup() const { return scheme() + "backup"; }

  // Control of the main server of this scheme (or `server`).
  Json::Value Control(const std::string& command, Json::Value body,
                      const std::string& server = "") {
    body["server"] = server.empty() ? scheme() : server;
    return service_->Control(command, body);
  }
  void Rule(const std::string& rule_json, const std::string& server = "") {
    Json::Value rule;
    ASSERT_TRUE(ParseJson(rule_json, &rule)) << rule_json;
    ASSERT_TRUE(Control("ws/rule", rule, server)["ok"].asBool()) << rule_json;
  }
  Json::Value Messages(const std::string& method) {
    Json::Value filter;
    filter["method"] = method;
    return Control("ws/messages", filter)["messages"];
  }
  Json::Value Events(const std::string& event, const std::string& server = "") {
    Json::Value filter;
    filter["event"] = event;
    return Control("ws/events", filter, server)["events"];
  }

  std::string UrlOf(const std::string& name) const {
    return service_->Url(scheme(), name, "/signal");
  }

  void MakeClient(std::vector<SignalEndpoint> endpoints, int timeout_ms = 5000) {
    SignalClientConfig config;
    config.endpoints = std::move(endpoints);
    config.token = "tok-1";
    config.ip = "127.0.0.1";
    config.connect_timeout_ms = timeout_ms;
    client_ = SignalClient::Create(config);
    client_->SetObserver(&observer_);
  }

  bool ConnectTo(std::vector<SignalEndpoint> endpoints, int timeout_ms = 5000) {
    MakeClient(std::move(endpoints), timeout_ms);
    client_->Connect();
    return RunUntil([&] { return !observer_.events.empty(); });
  }

  void ConnectMain() {
    ASSERT_TRUE(ConnectTo({SignalEndpoint(UrlOf(scheme()), SignalTransport::kTypeWebSocket)}));
    ASSERT_EQ(observer_.events, std::vector<std::string>{"connected"});
  }

  bool WaitAck(const rtc::scoped_refptr<RecordingAck>& ack, size_t calls = 1) {
    return RunUntil([&] { return ack->calls() >= calls; });
  }

  static test::ServiceProcess* service_;
  rtc::PhysicalSocketServer server_;
  rtc::AutoSocketServerThread thread_;
  RecordingObserver observer_;
  rtc::scoped_refptr<SignalClient> client_;
};

test::ServiceProcess* SignalClientWebSocketTest::service_ = nullptr;

TEST_P(SignalClientWebSocketTest, ResultsMatchTheirRequests) {
  Rule(R"({"method":"joinRoom","result":{"sessionId":"s1"}})");
  Rule(R"({"method":"getValue","result":17})");
  ConnectMain();
  auto join = RecordingAck::Create();
  auto value = RecordingAck::Create();
  Json::Value params;
  params["roomId"] = "r1";
  EXPECT_EQ(client_->Emit("joinRoom", params, join, 5000, 0), 0);
  EXPECT_EQ(client_->Emit("getValue", Json::Value(), value, 5000, 0), 1);
  ASSERT_TRUE(WaitAck(join));
  ASSERT_TRUE(WaitAck(value));
  EXPECT_EQ(join->codes[0], 0);
  EXPECT_EQ(join->values[0]["sessionId"].asString(), "s1");
  EXPECT_EQ(join->values[0]["__rpc_id__"].asInt(), 0);
  EXPECT_EQ(value->values[0], Json::Value(17));
  Json::Value sent = Messages("joinRoom");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["json"]["jsonrpc"].asString(), "2.0");
  EXPECT_EQ(sent[0]["json"]["params"]["roomId"].asString(), "r1");
}

TEST_P(SignalClientWebSocketTest, ErrorsAreRetriedExceptCode10) {
  Rule(R"({"method":"busy","error":{"code":10,"message":"busy"}})");
  Rule(R"({"method":"flaky","times":3,"error":{"code":5,"message":"again"}})");
  Rule(R"({"method":"recovers","times":1,"error":{"code":5}})");
  ConnectMain();
  auto busy = RecordingAck::Create();
  auto flaky = RecordingAck::Create();
  auto recovers = RecordingAck::Create();
  client_->Emit("busy", Json::Value(), busy, 5000, 2);
  client_->Emit("flaky", Json::Value(), flaky, 5000, 2);
  client_->Emit("recovers", Json::Value(), recovers, 5000, 2);
  ASSERT_TRUE(WaitAck(busy));
  ASSERT_TRUE(WaitAck(flaky));
  ASSERT_TRUE(WaitAck(recovers));
  EXPECT_EQ(busy->codes[0], 1);
  EXPECT_EQ(busy->values[0]["code"].asInt(), 10);
  EXPECT_EQ(Messages("busy").size(), 1u) << "code 10 is never retried";
  EXPECT_EQ(flaky->codes[0], 1);
  EXPECT_EQ(flaky->values[0]["message"].asString(), "again");
  Json::Value sends = Messages("flaky");
  ASSERT_EQ(sends.size(), 3u);
  EXPECT_EQ(sends[0]["text"], sends[1]["text"]);
  EXPECT_EQ(sends[0]["text"], sends[2]["text"]);
  EXPECT_EQ(recovers->codes[0], 0) << "the retry got the answer";
}

TEST_P(SignalClientWebSocketTest, OddAnswersNeitherCrashNorLoseTheRequest) {
  Rule(R"({"method":"textError","error":"not an object"})");
  Rule(R"({"method":"stringId","times":1,"answer_id":"1","result":{}})");
  Rule(R"({"method":"stringId","result":{"second":true}})");
  ConnectMain();
  auto text_error = RecordingAck::Create();
  auto string_id = RecordingAck::Create();
  client_->Emit("textError", Json::Value(), text_error, 5000, 3);
  client_->Emit("stringId", Json::Value(), string_id, 5000, 0);
  ASSERT_TRUE(WaitAck(text_error));
  EXPECT_EQ(text_error->codes[0], 1);
  EXPECT_EQ(text_error->values[0], Json::Value("not an object"));
  EXPECT_EQ(Messages("textError").size(), 1u) << "final, not retried";
  RunFor(100);
  EXPECT_EQ(string_id->calls(), 0u) << "an answer with a text id is dropped";
  EXPECT_EQ(client_->pending_count(), 1u);
  client_->Emit("stringId", Json::Value(), RecordingAck::Create(), 5000, 0);
  ASSERT_TRUE(RunUntil([&] { return client_->pending_count() == 1; }));
}

TEST_P(SignalClientWebSocketTest, UnansweredRequestTimesOutOnTheSweep) {
  rtc::ScopedFakeClock clock;
  Rule(R"({"method":"slow","no_answer":true})");
  ConnectMain();
  auto slow = RecordingAck::Create();
  int id = client_->Emit("slow", Json::Value(), slow, 3000, 0);
  ASSERT_TRUE(RunUntil([&] { return Messages("slow").size() == 1; }));
  for (int i = 0; i < 3; ++i) {
    clock.AdvanceTime(1000);
    RunFor(5);
  }
  EXPECT_EQ(slow->calls(), 0u);
  clock.AdvanceTime(1000);
  ASSERT_TRUE(WaitAck(slow));
  EXPECT_EQ(slow->codes[0], 1281);
  EXPECT_EQ(slow->values[0]["message"].asString(), "signal send timeout");
  // The late answer finds nothing.
  Json::Value push;
  push["message"]["jsonrpc"] = "2.0";
  push["message"]["id"] = id;
  push["message"]["result"] = Json::Value(Json::objectValue);
  ASSERT_TRUE(Control("ws/push", push)["ok"].asBool());
  RunFor(100);
  EXPECT_EQ(slow->calls(), 1u);
  Release();
}

TEST_P(SignalClientWebSocketTest, UnpublishSupersedesAPendingControlStream) {
  Rule(R"({"method":"controlStream","delay_ms":300})");
  ConnectMain();
  Json::Value s1;
  s1["streamId"] = "s1";
  auto control = RecordingAck::Create();
  auto unpublish = RecordingAck::Create();
  client_->Emit("controlStream", s1, control, 5000, 2);
  client_->Emit("unpublishStream", s1, unpublish, 5000, 0);
  ASSERT_TRUE(WaitAck(unpublish));
  // The delayed answer arrives and removes the entry without a call.
  ASSERT_TRUE(RunUntil([&] { return client_->pending_count() == 0; }));
  EXPECT_EQ(control->calls(), 0u);
}

TEST_P(SignalClientWebSocketTest, NotificationsReachTheObserver) {
  ConnectMain();
  Json::Value with_seq;
  with_seq["method"] = "userJoined";
  with_seq["params"]["userId"] = "u2";
  with_seq["seq"] = 3;
  ASSERT_TRUE(Control("ws/push", with_seq)["ok"].asBool());
  Json::Value without_seq;
  without_seq["method"] = "roomClosed";
  ASSERT_TRUE(Control("ws/push", without_seq)["ok"].asBool());
  Json::Value with_id;
  with_id["method"] = "odd";
  with_id["id"] = 0;
  ASSERT_TRUE(Control("ws/push", with_id)["ok"].asBool());
  ASSERT_TRUE(RunUntil([&] { return observer_.notifications.size() == 3; }));
  EXPECT_EQ(observer_.notifications[0].method, "userJoined");
  EXPECT_EQ(observer_.notifications[0].params["userId"].asString(), "u2");
  EXPECT_EQ(observer_.notifications[0].seq, 3);
  EXPECT_EQ(observer_.notifications[1].method, "roomClosed");
  EXPECT_EQ(observer_.notifications[1].seq, -1);
  EXPECT_EQ(observer_.notifications[2].method, "odd");
}

TEST_P(SignalClientWebSocketTest, HeartbeatAndLinkReportOnConnect) {
  ConnectMain();
  ASSERT_TRUE(RunUntil([&] { return !observer_.reports.empty(); }));
  EXPECT_EQ(observer_.heartbeats, 1);
  Json::Value report;
  ASSERT_TRUE(ParseJson(observer_.reports[0], &report));
  EXPECT_EQ(report["type"].asString(), "signal");
  EXPECT_EQ(report["protocolType"].asInt(), 1);
  EXPECT_EQ(report["sequence"].asUInt64(), 0u);
  EXPECT_EQ(report["lostSequence"].asString(), "");
  EXPECT_EQ(report.size(), 15u);
}

TEST_P(SignalClientWebSocketTest, ConnectUrlCarriesTheEscapedTokenAndIp) {
  SignalClientConfig config;
  config.endpoints.emplace_back(UrlOf(scheme()), SignalTransport::kTypeWebSocket);
  config.token = "a&b=c d";
  config.ip = "127.0.0.1";
  config.canary = "blue";
  config.connect_timeout_ms = 5000;
  client_ = SignalClient::Create(config);
  client_->SetObserver(&observer_);
  client_->Connect();
  ASSERT_TRUE(RunUntil([&] { return !observer_.events.empty(); }));
  Json::Value requests = Events("request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["query"].asString(), "token=a%26b%3Dc%20d&ip=127.0.0.1&canary=blue");
  EXPECT_EQ(requests[0]["params"]["token"].asString(), "a&b=c d");
  EXPECT_EQ(requests[0]["params"]["ip"].asString(), "127.0.0.1");
}

TEST_P(SignalClientWebSocketTest, FailedEndpointFallsBackToTheNext) {
  Json::Value refuse;
  refuse["status"] = 503;
  Json::Value bad_accept(Json::objectValue);
  Json::Value silent(Json::objectValue);
  struct Case {
    const char* mode;
    Json::Value extra;
  } cases[] = {{"refuse", refuse}, {"bad_accept", bad_accept}, {"silent", silent},
               {"close", silent}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
    observer_.events.clear();
    Json::Value handshake = c.extra;
    handshake["mode"] = c.mode;
    ASSERT_TRUE(Control("ws/handshake", handshake)["ok"].asBool());
    // A short connect time-out so the silent server is left quickly.
    ASSERT_TRUE(ConnectTo({SignalEndpoint(UrlOf(scheme()), SignalTransport::kTypeWebSocket),
                           SignalEndpoint(UrlOf(backup()), SignalTransport::kTypeWebSocket)},
                          300));
    EXPECT_EQ(observer_.events, std::vector<std::string>{"connected"});
    EXPECT_EQ(client_->current_url(), UrlOf(backup()));
    Json::Value requests = Events("request", backup());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["query"].asString(), "token=tok-1&ip=127.0.0.1") << "the same query";
    // Connected: the link now runs over the backup.
    auto ack = RecordingAck::Create();
    client_->Emit("hello", Json::Value(), ack, 5000, 0);
    ASSERT_TRUE(WaitAck(ack));
    EXPECT_EQ(ack->codes[0], 0);
    Release();
  }
}

TEST_P(SignalClientWebSocketTest, LastEndpointFailingReachesTheObserver) {
  Json::Value refuse;
  refuse["mode"] = "refuse";
  ASSERT_TRUE(Control("ws/handshake", refuse)["ok"].asBool());
  ASSERT_TRUE(Control("ws/handshake", refuse, backup())["ok"].asBool());
  ASSERT_TRUE(ConnectTo({SignalEndpoint(UrlOf(scheme()), SignalTransport::kTypeWebSocket),
                         SignalEndpoint(UrlOf(backup()), SignalTransport::kTypeWebSocket)}));
  EXPECT_EQ(observer_.events,
            std::vector<std::string>{"error:" + std::to_string(WebSocketClient::kHandshakeFailed)});
  RunFor(50);
  EXPECT_EQ(observer_.events.size(), 1u);
}

// A protocol no transport speaks fails at once; the fallback rules take
// over. (Falling back from a real KCP node is tested with the KCP transport.)
constexpr int kUnknownProtocol = 99;

TEST_P(SignalClientWebSocketTest, UnsupportedEndpointFallsBackOrFails) {
  // The unsupported endpoint first: the WebSocket endpoint is used.
  ASSERT_TRUE(ConnectTo({SignalEndpoint("xyz://127.0.0.1:1/", kUnknownProtocol),
                         SignalEndpoint(UrlOf(scheme()), SignalTransport::kTypeWebSocket)}));
  EXPECT_EQ(observer_.events, std::vector<std::string>{"connected"});
  Release();
  observer_.events.clear();

  // WebSocket first and refused: the other endpoint's failure is the answer.
  Json::Value refuse;
  refuse["mode"] = "refuse";
  ASSERT_TRUE(Control("ws/handshake", refuse)["ok"].asBool());
  ASSERT_TRUE(ConnectTo({SignalEndpoint(UrlOf(scheme()), SignalTransport::kTypeWebSocket),
                         SignalEndpoint("xyz://127.0.0.1:1/", kUnknownProtocol)}));
  EXPECT_EQ(observer_.events, std::vector<std::string>{
                                  "error:" + std::to_string(FailingSignalTransport::kUnsupportedCode)});
  EXPECT_EQ(client_->current_protocol_type(), kUnknownProtocol);
}

TEST_P(SignalClientWebSocketTest, LinkLostAfterConnectingIsReportedWithoutSwitching) {
  ASSERT_TRUE(ConnectTo({SignalEndpoint(UrlOf(scheme()), SignalTransport::kTypeWebSocket),
                         SignalEndpoint(UrlOf(backup()), SignalTransport::kTypeWebSocket)}));
  ASSERT_EQ(observer_.events, std::vector<std::string>{"connected"});
  Json::Value drop;
  drop["how"] = "fin";
  ASSERT_TRUE(Control("ws/drop", drop)["ok"].asBool());
  ASSERT_TRUE(RunUntil([&] { return observer_.events.size() == 2; }));
  // 0 over plain TCP; under TLS the adapter reports the missing close_notify.
  EXPECT_EQ(observer_.events[1].compare(0, 11, "disconnect:"), 0) << observer_.events[1];
  if (scheme() == "ws") {
    EXPECT_EQ(observer_.events[1], "disconnect:0");
  }
  RunFor(50);
  EXPECT_EQ(observer_.events.size(), 2u);
  EXPECT_EQ(Events("accept", backup()).size(), 0u) << "no switch after connecting";
}

TEST_P(SignalClientWebSocketTest, PendingRequestsAreAnsweredOnDisconnect) {
  Rule(R"({"method":"joinRoom","no_answer":true})");
  Rule(R"({"method":"ping","no_answer":true})");
  ConnectMain();
  auto join = RecordingAck::Create();
  auto ping = RecordingAck::Create();
  client_->Emit("joinRoom", Json::Value(), join, 0, 0);
  client_->Emit("ping", Json::Value(), ping, 0, 0);
  ASSERT_TRUE(RunUntil([&] { return Messages("ping").size() == 1; }));
  Json::Value drop;
  drop["how"] = "reset";
  ASSERT_TRUE(Control("ws/drop", drop)["ok"].asBool());
  ASSERT_TRUE(RunUntil([&] { return observer_.events.size() == 2; }));
  EXPECT_EQ(observer_.events[1].compare(0, 11, "disconnect:"), 0);
  EXPECT_EQ(join->calls(), 0u) << "still pending until the owner disconnects";
  client_->Disconnect();
  EXPECT_EQ(join->calls(), 0u) << "answered by a posted task, not inside Disconnect";
  ASSERT_TRUE(WaitAck(join));
  EXPECT_EQ(join->codes[0], 1281);
  EXPECT_EQ(join->values[0]["message"].asString(), "mpc no connected");
  RunFor(20);
  EXPECT_EQ(ping->calls(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SignalClientWebSocketTest, ::testing::Values("ws", "wss"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace zelk
