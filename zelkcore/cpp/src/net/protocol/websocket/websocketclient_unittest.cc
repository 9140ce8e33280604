#include "net/protocol/websocket/websocketclient.h"

#include <cerrno>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "net/protocol/websocket/websocket_test_util.h"
#include "rtc_base/auto_socket_server_thread.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/physical_socket_server.h"
#include "rtc_base/ssl_adapter.h"
#include "support/service_process.h"

namespace zelk {
namespace {

using test::RunFor;
using test::RunUntil;
using test::TransportRecorder;

TEST(WebSocketClientStaticTest, AcceptKeyMatchesTheRfcExample) {
  EXPECT_EQ(WebSocketClient::ComputeAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="),
            "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketClientStaticTest, UpgradeRequestShape) {
  WebSocketUrl url("wss://sig.example.com/ws/v1?token=abc&ip=1.2.3.4");
  std::string request = WebSocketClient::BuildUpgradeRequest(url, "KEY");
  EXPECT_EQ(request,
            "GET /ws/v1?token=abc&ip=1.2.3.4 HTTP/1.1\r\n"
            "Upgrade: websocket\r\n"
            "Connection: Upgrade\r\n"
            "Host: sig.example.com:443\r\n"
            "Origin: http://sig.example.com\r\n"
            "Sec-WebSocket-Key: KEY\r\n"
            "Sec-WebSocket-Version: 13\r\n"
            "\r\n");
}

TEST(WebSocketClientStaticTest, StatsAreWebSocketWithZeroCounters) {
  WebSocketClient client("ws://127.0.0.1:1/", false);
  auto stats = client.GetStats();
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->protocolType, 1);
  EXPECT_EQ(stats->lostSequence, "");
  EXPECT_EQ(stats->sendCount, 0);
  EXPECT_EQ(stats->receiveSize, 0);
}

// Against the local service over real loopback sockets.
class WebSocketClientTest : public ::testing::TestWithParam<const char*> {
 public:
  static void SetUpTestSuite() {
    service_ = new test::ServiceProcess();
    if (!service_->Start({"ws", "wss", "wss-wrong-name"})) {
      ADD_FAILURE() << "service: " << service_->error();
    }
    // Certificates are verified, against the service's own CA.
    EXPECT_TRUE(rtc::SSLAdapter::SetTrustedCaFileForTesting(service_->ca_path()));
  }
  static void TearDownTestSuite() {
    rtc::SSLAdapter::SetTrustedCaFileForTesting("");
    delete service_;
    service_ = nullptr;
  }

 protected:
  WebSocketClientTest() : thread_(&server_) {}

  void SetUp() override {
    ASSERT_TRUE(service_->running());
    ASSERT_TRUE(Control("reset", Json::Value(Json::objectValue))["ok"].asBool());
  }
  void TearDown() override {
    recorder_.reset();
    client_.reset();
  }

  std::string scheme() const { return GetParam(); }
  bool secure() const { return scheme() == "wss"; }

  Json::Value Control(const std::string& command, Json::Value body) {
    if (command.compare(0, 3, "ws/") == 0) body["server"] = scheme();
    return service_->Control(command, body);
  }
  Json::Value Handshake(const std::string& mode) {
    Json::Value body;
    body["mode"] = mode;
    return Control("ws/handshake", body);
  }

  void MakeClient(const std::string& path = "/signal?token=t1&ip=127.0.0.1") {
    client_ = std::make_unique<WebSocketClient>(service_->Url(scheme(), scheme(), path),
                                                /*accept_invalid_certificates=*/false);
    recorder_ = std::make_unique<TransportRecorder>(client_.get());
  }

  bool Connect(int timeout_ms = 5000) {
    MakeClient();
    client_->Connect(timeout_ms);
    return RunUntil([&] { return !recorder_->events.empty(); });
  }

  // Messages the server received, as [{"text"...}] items.
  Json::Value Messages(const Json::Value& filter = Json::Value(Json::objectValue)) {
    return Control("ws/messages", filter)["messages"];
  }
  // Waits for a server event while this thread keeps running its loop
  // (the client resolves and connects on it). {"reached", "items"}.
  Json::Value WaitEvent(const std::string& event) {
    Json::Value filter;
    filter["event"] = event;
    Json::Value out;
    out["reached"] = RunUntil([&] {
      out["items"] = Control("ws/events", filter)["events"];
      return out["items"].size() > 0;
    });
    return out;
  }

  static test::ServiceProcess* service_;
  rtc::PhysicalSocketServer server_;
  rtc::AutoSocketServerThread thread_;
  std::unique_ptr<WebSocketClient> client_;
  std::unique_ptr<TransportRecorder> recorder_;
};

test::ServiceProcess* WebSocketClientTest::service_ = nullptr;

TEST_P(WebSocketClientTest, UpgradesAndExchangesTextFrames) {
  ASSERT_TRUE(Connect());
  ASSERT_EQ(recorder_->events[0], "connected:0");
  EXPECT_TRUE(client_->IsConnected());

  Json::Value seen = WaitEvent("request")["items"][0];
  EXPECT_EQ(seen["path"].asString(), "/signal");
  EXPECT_EQ(seen["query"].asString(), "token=t1&ip=127.0.0.1");
  std::string host, origin, version;
  for (const Json::Value& header : seen["headers"]) {
    if (header[0].asString() == "Host") host = header[1].asString();
    if (header[0].asString() == "Origin") origin = header[1].asString();
    if (header[0].asString() == "Sec-WebSocket-Version") version = header[1].asString();
  }
  EXPECT_EQ(host, "localhost:" + std::to_string(service_->port(scheme())));
  EXPECT_EQ(origin, "http://localhost");
  EXPECT_EQ(version, "13");

  ASSERT_EQ(client_->Send(R"({"jsonrpc":"2.0","method":"echo","params":{"a":1},"id":7})", false), 0);
  ASSERT_TRUE(RunUntil([&] { return recorder_->events.size() >= 2; }));
  ASSERT_EQ(recorder_->events[1].compare(0, 8, "message:"), 0) << recorder_->events[1];
  Json::Value answer;
  ASSERT_TRUE(Json::Reader().parse(recorder_->events[1].substr(8), answer));
  EXPECT_EQ(answer["id"].asInt(), 7);
  EXPECT_EQ(answer["result"]["a"].asInt(), 1);
  Json::Value got = Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0]["masked"].asBool());
  EXPECT_TRUE(got[0]["fin"].asBool());
  EXPECT_EQ(got[0]["json"]["method"].asString(), "echo");
}

TEST_P(WebSocketClientTest, LargeMessagesBothWays) {
  ASSERT_TRUE(Connect());
  for (size_t size : {size_t{125}, size_t{70000}, size_t{1500000}}) {
    SCOPED_TRACE(size);
    recorder_->events.clear();
    std::string big(size, 'q');
    std::string request = R"({"jsonrpc":"2.0","method":"echo","params":{"big":")" + big +
                          R"("},"id":1})";
    ASSERT_EQ(client_->Send(request, false), 0);
    ASSERT_TRUE(RunUntil([&] { return !recorder_->events.empty(); }, 20000));
    Json::Value answer;
    ASSERT_TRUE(Json::Reader().parse(recorder_->events[0].substr(8), answer));
    EXPECT_EQ(answer["result"]["big"].asString(), big);
  }
}

TEST_P(WebSocketClientTest, AnswerWithAFirstFrameInTheSameWrite) {
  Json::Value body;
  body["mode"] = "normal";
  body["first_message"] = R"({"jsonrpc":"2.0","method":"hello"})";
  ASSERT_TRUE(Control("ws/handshake", body)["ok"].asBool());
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(RunUntil([&] { return recorder_->events.size() >= 2; }));
  EXPECT_EQ(recorder_->events[0], "connected:0");
  EXPECT_EQ(recorder_->events[1], R"(message:{"jsonrpc":"2.0","method":"hello"})");
}

struct HandshakeCase {
  const char* name;
  const char* mode;
  Json::Value extra;
  std::string expected;
};

TEST_P(WebSocketClientTest, HandshakeTable) {
  Json::Value split_half;
  split_half["split_at"] = "half";
  Json::Value split_early;
  split_early["split_at"] = 5;
  Json::Value refuse;
  refuse["status"] = 403;
  Json::Value no_extra(Json::objectValue);
  const HandshakeCase cases[] = {
      {"split in half", "split", split_half, "connected:0"},
      {"split after 5 bytes", "split", split_early, "connected:0"},
      {"refused 403", "refuse", refuse, "connected:-2"},
      {"wrong accept key", "bad_accept", no_extra, "connected:-2"},
      {"no accept header", "no_accept", no_extra, "connected:-2"},
  };
  for (const HandshakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Control("reset", Json::Value(Json::objectValue))["ok"].asBool());
    Json::Value body = c.extra;
    body["mode"] = c.mode;
    ASSERT_TRUE(Control("ws/handshake", body)["ok"].asBool()) << c.name;
    ASSERT_TRUE(Connect());
    EXPECT_EQ(recorder_->events[0], c.expected);
    EXPECT_EQ(client_->IsConnected(), c.expected == "connected:0");
    // A failed upgrade reports once and sends no frame.
    RunFor(100);
    EXPECT_EQ(recorder_->Count("connected:"), 1u);
    if (c.expected != "connected:0") {
      EXPECT_EQ(client_->Send("x", false), -1);
      EXPECT_EQ(Messages().size(), 0u);
    }
  }
}

TEST_P(WebSocketClientTest, ServerClosingDuringTheUpgradeIsADisconnect) {
  ASSERT_TRUE(Handshake("close")["ok"].asBool());
  ASSERT_TRUE(Connect());
  EXPECT_EQ(recorder_->events[0].compare(0, 11, "disconnect:"), 0) << recorder_->events[0];
  EXPECT_FALSE(client_->IsConnected());
}

TEST_P(WebSocketClientTest, SilentServerHitsTheConnectTimeout) {
  for (const char* mode : {"silent", "silent_tcp", "no_header_end"}) {
    SCOPED_TRACE(mode);
    rtc::ScopedFakeClock clock;
    ASSERT_TRUE(Control("reset", Json::Value(Json::objectValue))["ok"].asBool());
    ASSERT_TRUE(Handshake(mode)["ok"].asBool());
    MakeClient();
    client_->Connect(3000);
    ASSERT_TRUE(WaitEvent("accept")["reached"].asBool());
    RunFor(100);  // the socket connects, the request goes out
    EXPECT_TRUE(recorder_->events.empty());
    clock.AdvanceTime(2999);
    RunFor(20);
    EXPECT_TRUE(recorder_->events.empty());
    clock.AdvanceTime(2);
    ASSERT_TRUE(RunUntil([&] { return !recorder_->events.empty(); }));
    EXPECT_EQ(recorder_->events[0], "connected:-4");
    RunFor(50);
    EXPECT_EQ(recorder_->events.size(), 1u);
    EXPECT_EQ(client_->Send("late", false), -1);
    client_.reset();  // before the clock goes
    recorder_.reset();
  }
}

TEST_P(WebSocketClientTest, NoTimeoutOnceConnected) {
  rtc::ScopedFakeClock clock;
  ASSERT_TRUE(Connect(1000));
  ASSERT_EQ(recorder_->events[0], "connected:0");
  clock.AdvanceTime(5000);
  RunFor(50);
  EXPECT_EQ(recorder_->events.size(), 1u);
  EXPECT_TRUE(client_->IsConnected());
  client_.reset();
}

TEST_P(WebSocketClientTest, SendBeforeTheUpgradeSendsNothing) {
  ASSERT_TRUE(Handshake("silent")["ok"].asBool());
  MakeClient();
  client_->Connect(0);
  ASSERT_TRUE(WaitEvent("request")["reached"].asBool());
  EXPECT_EQ(client_->Send(R"({"jsonrpc":"2.0","method":"x","id":1})", false), -1);
  RunFor(100);
  EXPECT_EQ(Messages().size(), 0u);
}

TEST_P(WebSocketClientTest, ServerPingIsAnsweredWithTheSamePayload) {
  ASSERT_TRUE(Connect());
  Json::Value push;
  push["ping_hex"] = "6869";
  ASSERT_TRUE(Control("ws/push", push)["ok"].asBool());
  ASSERT_TRUE(RunUntil([&] { return recorder_->events.size() >= 2; }));
  EXPECT_EQ(recorder_->events[1], "binary:hi");
  Json::Value filter;
  filter["what"] = "message";
  filter["opcode"] = 10;
  filter["timeout_ms"] = 5000;
  Json::Value pongs = Control("ws/wait", filter);
  ASSERT_TRUE(pongs["reached"].asBool());
  EXPECT_EQ(pongs["items"][0]["hex"].asString(), "6869");
  EXPECT_TRUE(pongs["items"][0]["masked"].asBool());
}

TEST_P(WebSocketClientTest, ServerCloseFrameIsEchoedThenTheLinkEnds) {
  ASSERT_TRUE(Connect());
  Json::Value drop;
  drop["how"] = "close";
  drop["code"] = 1000;
  ASSERT_TRUE(Control("ws/drop", drop)["ok"].asBool());
  ASSERT_TRUE(RunUntil([&] { return recorder_->Count("disconnect:") == 1; }));
  EXPECT_FALSE(client_->IsConnected());
  Json::Value closes;
  closes["opcode"] = 8;
  Json::Value got = Messages(closes);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["hex"].asString(), "03e8");
}

TEST_P(WebSocketClientTest, DroppedLinkIsADisconnect) {
  for (const char* how : {"fin", "reset"}) {
    SCOPED_TRACE(how);
    ASSERT_TRUE(Connect());
    Json::Value drop;
    drop["how"] = how;
    ASSERT_TRUE(Control("ws/drop", drop)["ok"].asBool());
    ASSERT_TRUE(RunUntil([&] { return recorder_->Count("disconnect:") == 1; }));
    EXPECT_FALSE(client_->IsConnected());
    RunFor(50);
    EXPECT_EQ(recorder_->events.size(), 2u);
  }
}

TEST_P(WebSocketClientTest, FrameAnnouncingTooMuchClosesTheLink) {
  ASSERT_TRUE(Connect());
  Json::Value push;
  // Text frame, 64-bit length 2^63: negative if read as signed.
  push["raw_hex"] = "817f8000000000000000";
  ASSERT_TRUE(Control("ws/push", push)["ok"].asBool());
  ASSERT_TRUE(RunUntil([&] { return recorder_->events.size() >= 2; }));
  EXPECT_EQ(recorder_->events[1], "disconnect:1009:frame too large");
  EXPECT_FALSE(client_->IsConnected());
  EXPECT_EQ(client_->Send("x", false), -1);
}

TEST_P(WebSocketClientTest, FrameSplitAcrossWritesIsReassembled) {
  ASSERT_TRUE(Connect());
  // "hello" in a text frame, in two raw writes split inside the header.
  Json::Value first;
  first["raw_hex"] = "81";
  ASSERT_TRUE(Control("ws/push", first)["ok"].asBool());
  RunFor(50);
  Json::Value second;
  second["raw_hex"] = "0568656c6c6f";
  ASSERT_TRUE(Control("ws/push", second)["ok"].asBool());
  ASSERT_TRUE(RunUntil([&] { return recorder_->events.size() >= 2; }));
  EXPECT_EQ(recorder_->events[1], "message:hello");
}

TEST_P(WebSocketClientTest, DisconnectEmitsClosedOnce) {
  ASSERT_TRUE(Connect());
  client_->Disconnect();
  ASSERT_TRUE(RunUntil([&] { return recorder_->Count("closed:") == 1; }));
  EXPECT_FALSE(client_->IsConnected());
  RunFor(50);
  EXPECT_EQ(recorder_->events.size(), 2u);
}

TEST_P(WebSocketClientTest, DisconnectWhileConnectingStopsTheAttempt) {
  ASSERT_TRUE(Handshake("silent_tcp")["ok"].asBool());
  MakeClient();
  client_->Connect(0);
  ASSERT_TRUE(WaitEvent("accept")["reached"].asBool());
  client_->Disconnect();
  ASSERT_EQ(recorder_->events.size(), 1u);
  EXPECT_EQ(recorder_->events[0], "closed:0");
  RunFor(100);
  EXPECT_EQ(recorder_->events.size(), 1u);
}

TEST_P(WebSocketClientTest, UrlWithoutAPathKeepsItsPortAndQuery) {
  // What the signal client makes of an endpoint given as "ws://host:port".
  std::string url = scheme() + "://localhost:" + std::to_string(service_->port(scheme())) +
                    "?token=t2";
  client_ = std::make_unique<WebSocketClient>(url, false);
  recorder_ = std::make_unique<TransportRecorder>(client_.get());
  client_->Connect(5000);
  ASSERT_TRUE(RunUntil([&] { return !recorder_->events.empty(); }));
  EXPECT_EQ(recorder_->events[0], "connected:0");
  Json::Value seen = WaitEvent("request")["items"][0];
  EXPECT_EQ(seen["path"].asString(), "/");
  EXPECT_EQ(seen["query"].asString(), "token=t2");
}

TEST_P(WebSocketClientTest, Ipv6LiteralHost) {
  std::string url = scheme() + "://[::1]:" + std::to_string(service_->port(scheme())) + "/v6";
  client_ = std::make_unique<WebSocketClient>(url, false);
  recorder_ = std::make_unique<TransportRecorder>(client_.get());
  client_->Connect(5000);
  ASSERT_TRUE(RunUntil([&] { return !recorder_->events.empty(); }));
  EXPECT_EQ(recorder_->events[0], "connected:0");
  Json::Value seen = WaitEvent("request")["items"][0];
  std::string host;
  for (const Json::Value& header : seen["headers"]) {
    if (header[0].asString() == "Host") host = header[1].asString();
  }
  EXPECT_EQ(host, "[::1]:" + std::to_string(service_->port(scheme())));
}

TEST_P(WebSocketClientTest, UnusableUrlFailsAtOnce) {
  client_ = std::make_unique<WebSocketClient>("ftp://localhost/x", false);
  recorder_ = std::make_unique<TransportRecorder>(client_.get());
  client_->Connect(1000);
  ASSERT_EQ(recorder_->events.size(), 1u);
  EXPECT_EQ(recorder_->events[0], "connected:-3");
}

TEST_P(WebSocketClientTest, CertificateForAnotherNameIsRefusedUnlessAccepted) {
  if (!secure()) return;  // TLS only
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepting invalid certificates" : "verifying");
    client_ = std::make_unique<WebSocketClient>(
        service_->Url("wss", "wss-wrong-name", "/signal?token=t"), accept);
    recorder_ = std::make_unique<TransportRecorder>(client_.get());
    client_->Connect(5000);
    ASSERT_TRUE(RunUntil([&] { return !recorder_->events.empty(); }));
    if (accept) {
      EXPECT_EQ(recorder_->events[0], "connected:0");
    } else {
      EXPECT_EQ(recorder_->events[0], "disconnect:" + std::to_string(EACCES) + ":");
      EXPECT_FALSE(client_->IsConnected());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, WebSocketClientTest, ::testing::Values("ws", "wss"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace zelk
