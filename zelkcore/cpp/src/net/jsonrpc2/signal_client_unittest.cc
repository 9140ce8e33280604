// The signal client over an in-process transport: exact control of what
// arrives and when, for the message rules, the bookkeeping of requests and
// the hand-over of transport events. The same client over real WebSocket
// links is tested in signal_client_websocket_unittest.cc.

#include "net/jsonrpc2/signal_client.h"

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/json_helpers.h"
#include "gtest/gtest.h"
#include "net/jsonrpc2/signal_client_test_util.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace zelk {
namespace {

using test::RecordingAck;
using test::RecordingObserver;

class FakeTransport;

// What the client made, kept past the transports' lifetime.
struct TransportLog {
  std::vector<std::string> urls;
  std::vector<FakeTransport*> alive;  // null once destroyed
};

class FakeTransport : public SignalTransport {
 public:
  FakeTransport(TransportLog* log, size_t index) : log_(log), index_(index) {}
  ~FakeTransport() override { log_->alive[index_] = nullptr; }

  void Connect(int timeout_ms) override {
    connect_timeout_ms = timeout_ms;
    ++connects;
  }
  bool IsConnected() override { return connected; }
  void Disconnect() override {
    ++disconnects;
    connected = false;
    // As the WebSocket transport does: closed at once, from inside the call.
    SignalClosed(0);
  }
  int Send(const std::string& text, bool binary) override {
    (void)binary;
    sent.push_back(text);
    return 0;
  }
  void DisconnectAllSignals() override {
    SignalConnected.disconnect_all();
    SignalMessage.disconnect_all();
    SignalDisconnect.disconnect_all();
    SignalError.disconnect_all();
    SignalClosed.disconnect_all();
  }
  std::optional<SignalLinkStats> GetStats() override { return stats; }

  void Connected() {
    connected = true;
    SignalConnected(0);
  }
  void Receive(const std::string& text, bool binary = false) { SignalMessage(text, binary); }

  int connects = 0;
  int disconnects = 0;
  int connect_timeout_ms = 0;
  bool connected = false;
  std::vector<std::string> sent;
  std::optional<SignalLinkStats> stats;

 private:
  TransportLog* const log_;
  const size_t index_;
};

class FakeTransportClient : public SignalClient {
 public:
  FakeTransportClient(const SignalClientConfig& config, TransportLog* log)
      : SignalClient(config), log_(log) {}

 protected:
  std::unique_ptr<SignalTransport> CreateTransport(int protocol_type,
                                                   const std::string& url) override {
    (void)protocol_type;
    log_->urls.push_back(url);
    auto transport = std::make_unique<FakeTransport>(log_, log_->alive.size());
    log_->alive.push_back(transport.get());
    return transport;
  }

 private:
  TransportLog* const log_;
};

Json::Value Parse(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(ParseJson(text, &value)) << text;
  return value;
}

class SignalClientTest : public ::testing::Test {
 protected:
  void SetUp() override { config_.connect_timeout_ms = 4000; }
  void TearDown() override {
    if (client_) {
      client_->ClearObserver();
      client_ = nullptr;
    }
  }

  void MakeClient(int endpoints = 1) {
    for (int i = 0; i < endpoints; ++i) {
      config_.endpoints.emplace_back("ws://node" + std::to_string(i) + "/signal",
                                     SignalTransport::kTypeWebSocket);
    }
    config_.token = "tok";
    client_ = rtc::scoped_refptr<SignalClient>(
        new rtc::RefCountedObject<FakeTransportClient>(config_, &log_));
    client_->SetObserver(&observer_);
  }

  FakeTransport* transport(size_t i = 0) { return log_.alive.at(i); }

  // Runs what the client posted to this thread.
  void Flush() { thread_.ProcessMessages(0); }

  void ConnectAndOpen() {
    MakeClient();
    client_->Connect();
    transport()->Connected();
    Flush();
    ASSERT_EQ(observer_.events, std::vector<std::string>{"connected"});
  }

  // The id the client gave its last request on transport `i`.
  int LastId(size_t i = 0) { return Parse(transport(i)->sent.back())["id"].asInt(); }

  std::string Result(int id, const std::string& result) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":)" + result + "}";
  }
  std::string Error(int id, const std::string& error) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"error":)" + error + "}";
  }

  rtc::AutoThread thread_;
  SignalClientConfig config_;
  TransportLog log_;
  RecordingObserver observer_;
  rtc::scoped_refptr<SignalClient> client_;
};

TEST_F(SignalClientTest, ConnectOpensTheFirstEndpointWithTheQueryAndTimeout) {
  MakeClient(2);
  client_->Connect();
  ASSERT_EQ(log_.urls.size(), 1u);
  EXPECT_EQ(log_.urls[0], "ws://node0/signal?token=tok");
  EXPECT_EQ(transport()->connects, 1);
  EXPECT_EQ(transport()->connect_timeout_ms, 4000);
  EXPECT_EQ(client_->current_url(), "ws://node0/signal");
}

struct UrlCase {
  const char* name;
  const char* url;
  const char* token;
  const char* ip;
  const char* canary;
  const char* expected;
};

TEST(SignalClientUrlTest, ConnectUrlTable) {
  const UrlCase cases[] = {
      {"plain", "ws://h/s", "abc", "", "", "ws://h/s?token=abc"},
      {"ip and canary", "ws://h/s", "abc", "1.2.3.4", "c1", "ws://h/s?token=abc&ip=1.2.3.4&canary=c1"},
      {"canary without ip", "ws://h/s", "abc", "", "blue", "ws://h/s?token=abc&canary=blue"},
      {"existing query", "ws://h/s?v=2", "abc", "", "", "ws://h/s?v=2&token=abc"},
      {"usual token unchanged", "ws://h/s", "eyJ0eXAi.OiJKV1Q-_~x", "", "",
       "ws://h/s?token=eyJ0eXAi.OiJKV1Q-_~x"},
      {"reserved characters escaped", "ws://h/s", "a&b=c#d?e f+g/%", "", "",
       "ws://h/s?token=a%26b%3Dc%23d%3Fe%20f%2Bg%2F%25"},
      {"ipv6 escaped", "ws://h/s", "t", "fe80::1", "", "ws://h/s?token=t&ip=fe80%3A%3A1"},
      {"canary escaped", "ws://h/s", "t", "", "x&token=evil", "ws://h/s?token=t&canary=x%26token%3Devil"},
  };
  for (const UrlCase& c : cases) {
    SignalClientConfig config;
    config.token = c.token;
    config.ip = c.ip;
    config.canary = c.canary;
    EXPECT_EQ(SignalClient::BuildConnectUrl(c.url, config), c.expected) << c.name;
  }
}

// Made-up credentials the tests plant in URLs and the configuration; no log may
// show them. URLs are put together from (key, value) pairs, so that the values
// stand only here.
constexpr char kNodeAuth1[] = "auth-value-1";
constexpr char kNodeAuth2[] = "auth-value-2";
constexpr char kNodeAuth3[] = "auth-value-3";
constexpr char kNodeAuth4[] = "auth-value-4";
constexpr char kToken1[] = "tok-value-1";
constexpr char kToken2[] = "tok-value-2";

// `base` with the query of `pairs`, in order; a pair with an empty key is a bare value.
std::string WithQuery(const std::string& base,
                      std::initializer_list<std::pair<const char*, const char*>> pairs) {
  std::string url = base;
  char separator = '?';
  for (const auto& [key, value] : pairs) {
    url += separator;
    if (*key) url += std::string(key) + "=";
    url += value;
    separator = '&';
  }
  return url;
}

TEST(SignalClientUrlTest, RedactTokenHidesOnlyTheToken) {
  EXPECT_EQ(
      SignalClient::RedactToken(WithQuery("ws://h/s", {{"token", kToken1}, {"ip", "1.2.3.4"}})),
      "ws://h/s?token=***&ip=1.2.3.4");
  EXPECT_EQ(SignalClient::RedactToken(WithQuery("ws://h/s", {{"v", "1"}, {"token", kToken2}})),
            "ws://h/s?v=1&token=***");
  EXPECT_EQ(SignalClient::RedactToken("ws://h/s"), "ws://h/s");
  EXPECT_EQ(SignalClient::RedactToken("ws://h/s?mytoken=x"), "ws://h/s?mytoken=x");
}

TEST(SignalClientUrlTest, UrlForLogHidesTokensAndNodeAuthentication) {
  EXPECT_EQ(SignalClient::UrlForLog(WithQuery("kcp://h:7000", {{"", kNodeAuth1}})),
            "kcp://h:7000?<redacted>");
  EXPECT_EQ(SignalClient::UrlForLog("kcp://h:7000"), "kcp://h:7000");
  EXPECT_EQ(SignalClient::UrlForLog(WithQuery("ws://h/s", {{"token", kToken1}, {"ip", "1.2.3.4"}})),
            "ws://h/s?token=***&ip=1.2.3.4");
  EXPECT_EQ(SignalClient::UrlForLog(WithQuery("ws://h/s", {{"auth", kNodeAuth2}, {"token", "t"}})),
            "ws://h/s?auth=***&token=***");
  EXPECT_EQ(SignalClient::UrlForLog("wss://h/s"), "wss://h/s");
  // A node's own query (its authentication) is hidden too; ip and canary stay readable.
  EXPECT_EQ(SignalClient::UrlForLog(WithQuery("ws://h/s", {{"auth", kNodeAuth3},
                                                           {"token", kToken2},
                                                           {"ip", "1.2.3.4"},
                                                           {"canary", "c"}})),
            "ws://h/s?auth=***&token=***&ip=1.2.3.4&canary=c");
  EXPECT_EQ(SignalClient::UrlForLog(WithQuery("ws://h/", {{"", kNodeAuth4}})), "ws://h/?***");
}

// The made-up token and node authentications of the endpoints below.
const char* const kHiddenValues[] = {kNodeAuth1, kNodeAuth2, kToken1};

// Counts log lines that show one of kHiddenValues.
class SecretLineSink : public rtc::LogSink {
 public:
  using rtc::LogSink::OnLogMessage;
  void OnLogMessage(const std::string& msg, rtc::LoggingSeverity, const char*) override {
    for (const char* value : kHiddenValues) {
      if (msg.find(value) != std::string::npos) {
        ++secret_lines;
        break;
      }
    }
    if (msg.find("signal") != std::string::npos) ++signal_lines;
  }
  void OnLogMessage(const std::string&) override {}
  int secret_lines = 0;
  int signal_lines = 0;
};

TEST_F(SignalClientTest, NoLogLineShowsTheTokenOrTheNodeAuthentication) {
  SecretLineSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_VERBOSE);
  config_.endpoints.emplace_back(WithQuery("kcp://node0:7000", {{"", kNodeAuth1}}),
                                 SignalTransport::kTypeKcp);
  config_.endpoints.emplace_back(WithQuery("ws://node1/signal", {{"auth", kNodeAuth2}}),
                                 SignalTransport::kTypeWebSocket);
  config_.token = kToken1;
  client_ = rtc::scoped_refptr<SignalClient>(
      new rtc::RefCountedObject<FakeTransportClient>(config_, &log_));
  client_->SetObserver(&observer_);
  client_->Connect();
  transport(0)->SignalError(7);  // on to the WebSocket node
  Flush();
  transport(1)->Connected();
  Flush();
  client_->Disconnect();
  Flush();
  rtc::LogMessage::RemoveLogToStream(&sink);
  EXPECT_GT(sink.signal_lines, 0);
  EXPECT_EQ(sink.secret_lines, 0);
}

TEST_F(SignalClientTest, RequestsCarryIncreasingIdsAndTheJsonRpcShape) {
  ConnectAndOpen();
  auto ack = RecordingAck::Create();
  Json::Value params;
  params["roomId"] = "r1";
  EXPECT_EQ(client_->Emit("joinRoom", params, ack, 0, 0), 0);
  EXPECT_EQ(client_->Emit("ping", Json::Value(), ack, 0, 0), 1);
  ASSERT_EQ(transport()->sent.size(), 2u);
  EXPECT_EQ(transport()->sent[0], R"({"id":0,"jsonrpc":"2.0","method":"joinRoom","params":{"roomId":"r1"}})");
  EXPECT_EQ(Parse(transport()->sent[1])["id"].asInt(), 1);
  EXPECT_EQ(client_->pending_count(), 2u);
}

TEST_F(SignalClientTest, EmitWithoutTransportOrAckSendsNothing) {
  MakeClient();
  auto ack = RecordingAck::Create();
  EXPECT_EQ(client_->Emit("x", Json::Value(), ack, 0, 0), -1);  // not connected yet
  client_->Connect();
  EXPECT_EQ(client_->Emit("x", Json::Value(), nullptr, 0, 0), -1);
  EXPECT_TRUE(transport()->sent.empty());
  EXPECT_EQ(client_->pending_count(), 0u);
}

TEST_F(SignalClientTest, ResultObjectGetsTheRpcIdOtherResultsArriveUnchanged) {
  ConnectAndOpen();
  auto object_ack = RecordingAck::Create();
  auto number_ack = RecordingAck::Create();
  int a = client_->Emit("a", Json::Value(), object_ack, 0, 0);
  int b = client_->Emit("b", Json::Value(), number_ack, 0, 0);
  transport()->Receive(Result(b, "5"));
  transport()->Receive(Result(a, R"({"k":"v"})"));
  Flush();
  ASSERT_EQ(object_ack->calls(), 1u);
  EXPECT_EQ(object_ack->codes[0], 0);
  EXPECT_EQ(object_ack->values[0]["k"].asString(), "v");
  EXPECT_EQ(object_ack->values[0]["__rpc_id__"].asInt(), a);
  ASSERT_EQ(number_ack->calls(), 1u);
  EXPECT_EQ(number_ack->values[0], Json::Value(5));
  EXPECT_EQ(client_->pending_count(), 0u);
  // A second answer for the same id finds nothing.
  transport()->Receive(Result(a, "{}"));
  Flush();
  EXPECT_EQ(object_ack->calls(), 1u);
}

TEST_F(SignalClientTest, ErrorCode10IsFinalOtherErrorsAreRetriedWithTheSameText) {
  ConnectAndOpen();
  auto final_ack = RecordingAck::Create();
  int a = client_->Emit("a", Json::Value(), final_ack, 0, 2);
  transport()->Receive(Error(a, R"({"code":10,"message":"busy"})"));
  Flush();
  ASSERT_EQ(final_ack->calls(), 1u);
  EXPECT_EQ(final_ack->codes[0], 1);
  EXPECT_EQ(final_ack->values[0]["code"].asInt(), 10);
  EXPECT_EQ(final_ack->values[0]["__rpc_id__"].asInt(), a);
  EXPECT_EQ(transport()->sent.size(), 1u);

  auto retry_ack = RecordingAck::Create();
  int b = client_->Emit("b", Json::Value(), retry_ack, 0, 2);
  const std::string first = transport()->sent.back();
  for (int i = 0; i < 2; ++i) {
    transport()->Receive(Error(b, R"({"code":5})"));
    Flush();
    EXPECT_EQ(retry_ack->calls(), 0u);
    EXPECT_EQ(transport()->sent.back(), first);
  }
  EXPECT_EQ(transport()->sent.size(), 4u);  // a, b and b twice more
  transport()->Receive(Error(b, R"({"code":5})"));
  Flush();
  ASSERT_EQ(retry_ack->calls(), 1u);
  EXPECT_EQ(retry_ack->codes[0], 1);
  EXPECT_EQ(transport()->sent.size(), 4u);
}

struct ErrorShapeCase {
  const char* name;
  const char* error;
  bool object;
};

TEST_F(SignalClientTest, ErrorThatIsNotAnObjectIsFinalAndDoesNotCrash) {
  ConnectAndOpen();
  const ErrorShapeCase cases[] = {
      {"text", R"("broken")", false},
      {"number", "42", false},
      {"array", "[1,2]", false},
      {"true", "true", false},
      {"object without code", R"({"message":"m"})", true},
      {"code not a number", R"({"code":"10"})", true},
  };
  for (const ErrorShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto ack = RecordingAck::Create();
    int id = client_->Emit("x", Json::Value(), ack, 0, c.object ? 1 : 3);
    size_t sends = transport()->sent.size();
    transport()->Receive(Error(id, c.error));
    Flush();
    if (c.object) {
      // A code that cannot be read is not 10: retried once, then final.
      EXPECT_EQ(ack->calls(), 0u);
      EXPECT_EQ(transport()->sent.size(), sends + 1);
      transport()->Receive(Error(id, c.error));
      Flush();
    }
    ASSERT_EQ(ack->calls(), 1u);
    EXPECT_EQ(ack->codes[0], 1);
    if (c.object) {
      EXPECT_EQ(ack->values[0]["__rpc_id__"].asInt(), id);
    } else {
      EXPECT_EQ(ack->values[0], Parse(c.error)) << "handed over unchanged";
    }
    EXPECT_EQ(client_->pending_count(), 0u);
  }
}

TEST_F(SignalClientTest, MalformedMessagesAreDroppedAndLoseNothing) {
  ConnectAndOpen();
  auto ack = RecordingAck::Create();
  int id = client_->Emit("x", Json::Value(), ack, 0, 0);
  const std::string bad[] = {
      "not json",
      "",
      "[1,2,3]",
      "\"text\"",
      "7",
      R"({"id":0,"result":{}})",                     // no jsonrpc
      R"({"jsonrpc":"1.0","id":0,"result":{}})",     // wrong version
      R"({"jsonrpc":2.0,"id":0,"result":{}})",       // version not text
      R"({"jsonrpc":"2.0","id":0})",                 // nothing in it
      R"({"jsonrpc":"2.0","id":"0","result":{}})",   // id not an integer
      R"({"jsonrpc":"2.0","id":0.5,"result":{}})",
      R"({"jsonrpc":"2.0","id":[0],"error":{"code":1}})",
      R"({"jsonrpc":"2.0","result":{}})",            // no id
      R"({"jsonrpc":"2.0","error":{"code":1}})",
      R"({"jsonrpc":"2.0","id":0,"error":null})",
      R"({"jsonrpc":"2.0","method":7})",             // method not text
      R"({"jsonrpc":"2.0","id":99,"result":{}} trailing)",  // not pending
      std::string("{\"jsonrpc\":\"2.0\",\"id\":99,\"result\":\"\xff\xfe\"}"),
      std::string(2000, '['),
  };
  for (const std::string& text : bad) transport()->Receive(text);
  transport()->Receive(Result(id, "{}"), /*binary=*/true);
  Flush();
  EXPECT_EQ(ack->calls(), 0u) << "nothing malformed answers the request";
  EXPECT_EQ(client_->pending_count(), 1u);
  EXPECT_TRUE(observer_.notifications.empty());
  transport()->Receive(Result(id, "{}"));
  Flush();
  EXPECT_EQ(ack->calls(), 1u);
}

TEST_F(SignalClientTest, AMessageWithAMethodIsANotification) {
  ConnectAndOpen();
  auto ack = RecordingAck::Create();
  int id = client_->Emit("x", Json::Value(), ack, 0, 0);
  transport()->Receive(R"({"jsonrpc":"2.0","method":"userJoined","params":{"u":"a"},"seq":3})");
  transport()->Receive(R"({"jsonrpc":"2.0","method":"roomClosed"})");
  transport()->Receive(R"({"jsonrpc":"2.0","method":"m","id":)" + std::to_string(id) +
                       R"(,"result":{},"seq":"4"})");
  Flush();
  ASSERT_EQ(observer_.notifications.size(), 3u);
  EXPECT_EQ(observer_.notifications[0].method, "userJoined");
  EXPECT_EQ(observer_.notifications[0].params["u"].asString(), "a");
  EXPECT_EQ(observer_.notifications[0].seq, 3);
  EXPECT_EQ(observer_.notifications[1].method, "roomClosed");
  EXPECT_TRUE(observer_.notifications[1].params.isNull());
  EXPECT_EQ(observer_.notifications[1].seq, -1);
  EXPECT_EQ(observer_.notifications[2].seq, -1);
  EXPECT_EQ(ack->calls(), 0u) << "a notification does not answer a request";
}

TEST_F(SignalClientTest, TimeoutSweepAnswers1281AndALateResultIsLost) {
  rtc::ScopedFakeClock clock;
  ConnectAndOpen();
  auto timed = RecordingAck::Create();
  auto untimed = RecordingAck::Create();
  int id = client_->Emit("x", Json::Value(), timed, 8000, 0);
  client_->Emit("y", Json::Value(), untimed, 0, 0);
  for (int i = 0; i < 8; ++i) {
    clock.AdvanceTime(1000);
    Flush();
  }
  EXPECT_EQ(timed->calls(), 0u) << "age 8000 is not past 8000";
  clock.AdvanceTime(1000);
  Flush();
  ASSERT_EQ(timed->calls(), 1u);
  EXPECT_EQ(timed->codes[0], 1281);
  EXPECT_EQ(timed->values[0], Parse(R"({"code":1281,"message":"signal send timeout"})"));
  transport()->Receive(Result(id, "{}"));
  Flush();
  EXPECT_EQ(timed->calls(), 1u);
  clock.AdvanceTime(60000);
  Flush();
  EXPECT_EQ(untimed->calls(), 0u);
  EXPECT_EQ(client_->pending_count(), 1u);
}

TEST_F(SignalClientTest, RetriesKeepTheFirstSendTimeForTheTimeout) {
  rtc::ScopedFakeClock clock;
  ConnectAndOpen();
  auto ack = RecordingAck::Create();
  int id = client_->Emit("x", Json::Value(), ack, 2500, 5);
  clock.AdvanceTime(2000);
  Flush();
  transport()->Receive(Error(id, R"({"code":3})"));
  Flush();
  EXPECT_EQ(transport()->sent.size(), 2u);
  clock.AdvanceTime(1000);
  Flush();
  ASSERT_EQ(ack->calls(), 1u);
  EXPECT_EQ(ack->codes[0], 1281);
}

TEST_F(SignalClientTest, ControlStreamIsSupersededForTheSameStreamOnly) {
  rtc::ScopedFakeClock clock;
  ConnectAndOpen();
  Json::Value s1;
  s1["streamId"] = "s1";
  Json::Value s2;
  s2["streamId"] = "s2";
  auto old_control = RecordingAck::Create();
  auto other_stream = RecordingAck::Create();
  auto timed_control = RecordingAck::Create();
  auto unpublish = RecordingAck::Create();
  int a = client_->Emit("controlStream", s1, old_control, 0, 3);
  int b = client_->Emit("controlStream", s2, other_stream, 0, 0);
  int c = client_->Emit("controlStream", s1, timed_control, 3000, 0);
  int d = client_->Emit("unpublishStream", s1, unpublish, 0, 0);
  transport()->Receive(Error(a, R"({"code":5})"));
  transport()->Receive(Result(b, "{}"));
  transport()->Receive(Result(d, "{}"));
  Flush();
  clock.AdvanceTime(4000);
  Flush();
  EXPECT_EQ(old_control->calls(), 0u) << "neither answered nor retried";
  EXPECT_EQ(transport()->sent.size(), 4u);
  EXPECT_EQ(timed_control->calls(), 0u) << "its time-out calls nothing";
  EXPECT_EQ(other_stream->calls(), 1u);
  EXPECT_EQ(unpublish->calls(), 1u);
  EXPECT_EQ(client_->pending_count(), 0u);
  (void)c;
}

TEST_F(SignalClientTest, ALaterControlStreamSupersedesAnEarlierOne) {
  ConnectAndOpen();
  Json::Value s1;
  s1["streamId"] = "s1";
  auto first = RecordingAck::Create();
  auto second = RecordingAck::Create();
  int a = client_->Emit("controlStream", s1, first, 0, 0);
  int b = client_->Emit("controlStream", s1, second, 0, 0);
  transport()->Receive(Result(a, "{}"));
  transport()->Receive(Result(b, "{}"));
  Flush();
  EXPECT_EQ(first->calls(), 0u);
  EXPECT_EQ(second->calls(), 1u);
}

TEST_F(SignalClientTest, HeartbeatAndLinkReportEveryPeriod) {
  rtc::ScopedFakeClock clock;
  MakeClient();
  client_->Connect();
  SignalLinkStats stats;
  stats.protocolType = 1;
  stats.lostSequence = "1,2";
  stats.minRtt = 10;
  stats.maxRtt = 30;
  stats.avgRtt = 20;
  stats.sendCount = 5;
  stats.receiveSize = -3;  // never negative in the report
  transport()->stats = stats;
  transport()->Connected();
  Flush();
  ASSERT_EQ(observer_.heartbeats, 1) << "the first at once";
  ASSERT_EQ(observer_.reports.size(), 1u);
  Json::Value report = Parse(observer_.reports[0]);
  EXPECT_EQ(report["type"].asString(), "signal");
  EXPECT_TRUE(report["ts"].isInt64());
  EXPECT_EQ(report["sequence"].asUInt64(), 0u);
  EXPECT_EQ(report["protocolType"].asInt(), 1);
  EXPECT_EQ(report["lostSequence"].asString(), "1,2");
  EXPECT_EQ(report["minRtt"].asUInt(), 10u);
  EXPECT_EQ(report["maxRtt"].asUInt(), 30u);
  EXPECT_EQ(report["avgRtt"].asUInt(), 20u);
  EXPECT_EQ(report["sendCount"].asUInt(), 5u);
  EXPECT_EQ(report["receiveSize"].asUInt(), 0u);
  EXPECT_EQ(report.getMemberNames(),
            (std::vector<std::string>{"avgRtt", "downLinkLostRate", "duplicateCount",
                                      "lostSequence", "maxRtt", "minRtt", "protocolType",
                                      "receiveCount", "receiveSize", "resendCount",
                                      "sendCount", "sequence", "ts", "type", "upLinkLostRate"}));
  EXPECT_EQ(observer_.reports[0].find(' '), std::string::npos) << "compact";

  clock.AdvanceTime(14999);
  Flush();
  EXPECT_EQ(observer_.heartbeats, 1);
  clock.AdvanceTime(1);
  Flush();
  EXPECT_EQ(observer_.heartbeats, 2);
  ASSERT_EQ(observer_.reports.size(), 2u);
  EXPECT_EQ(Parse(observer_.reports[1])["sequence"].asUInt64(), 1u);

  // No record, no report; the heartbeat still comes.
  transport()->stats.reset();
  clock.AdvanceTime(15000);
  Flush();
  EXPECT_EQ(observer_.heartbeats, 3);
  EXPECT_EQ(observer_.reports.size(), 2u);

  // Disconnect stops both.
  client_->Disconnect();
  clock.AdvanceTime(30000);
  Flush();
  EXPECT_EQ(observer_.heartbeats, 3);
}

TEST_F(SignalClientTest, FailureBeforeConnectingMovesToTheNextEndpoint) {
  MakeClient(2);
  client_->Connect();
  transport(0)->SignalError(7);
  Flush();
  ASSERT_EQ(log_.urls.size(), 2u);
  EXPECT_EQ(log_.urls[1], "ws://node1/signal?token=tok");
  EXPECT_EQ(log_.alive[0], nullptr) << "the first transport is released";
  EXPECT_EQ(transport(1)->connects, 1);
  EXPECT_EQ(client_->current_url(), "ws://node1/signal");
  EXPECT_TRUE(observer_.events.empty());
  transport(1)->SignalError(8);
  Flush();
  EXPECT_EQ(observer_.events, std::vector<std::string>{"error:8"});
}

TEST_F(SignalClientTest, StaleEventsOfAReplacedTransportAreDropped) {
  MakeClient(2);
  client_->Connect();
  // The failing transport also reports its close and a disconnect after the
  // error, as a KCP link does; and the switch's Disconnect emits "closed"
  // from inside the call.
  transport(0)->SignalError(7);
  transport(0)->SignalDisconnect(7, "late");
  Flush();
  ASSERT_EQ(log_.urls.size(), 2u);
  EXPECT_TRUE(observer_.events.empty()) << observer_.events[0];
  EXPECT_EQ(transport(1)->disconnects, 0) << "the new transport is left alone";
  transport(1)->Connected();
  Flush();
  EXPECT_EQ(observer_.events, std::vector<std::string>{"connected"});
}

// How the transport of the first endpoint reports its end after Disconnect:
// the fake's closed event comes from inside Disconnect in every case.
struct LateEndCase {
  const char* name;
  std::function<void(FakeTransport*)> end;
  std::vector<std::string> events;  // what the observer sees
};

class SignalClientLateEndTest : public SignalClientTest,
                                public ::testing::WithParamInterface<LateEndCase> {};

TEST_P(SignalClientLateEndTest, DisconnectWhileConnectingOpensNothingUntilTheNextConnect) {
  MakeClient(2);
  client_->Connect();
  client_->Disconnect();
  GetParam().end(transport(0));
  Flush();
  EXPECT_EQ(log_.urls.size(), 1u) << "the second endpoint was opened";
  EXPECT_EQ(observer_.events, GetParam().events);
  // The next Connect goes on with the endpoint not yet tried.
  client_->Connect();
  ASSERT_EQ(log_.urls.size(), 2u);
  // Compared, not printed: the url carries the token.
  EXPECT_TRUE(log_.urls[1] == "ws://node1/signal?token=tok") << "not the second endpoint";
  transport(1)->Connected();
  Flush();
  EXPECT_EQ(observer_.events.back(), "connected");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SignalClientLateEndTest,
    ::testing::Values(
        LateEndCase{"ClosedOnly", [](FakeTransport*) {}, {"disconnect:0"}},
        LateEndCase{"ThenConnectFailed", [](FakeTransport* t) { t->SignalError(7); },
                    {"disconnect:0", "error:7"}},
        LateEndCase{"ThenLinkLost", [](FakeTransport* t) { t->SignalDisconnect(104, "reset"); },
                    {"disconnect:0", "disconnect:104"}}),
    [](const ::testing::TestParamInfo<LateEndCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(SignalClientTest, ConnectCompletedBeforeDisconnectIsDropped) {
  rtc::ScopedFakeClock clock;
  MakeClient(2);
  client_->Connect();
  transport(0)->Connected();  // posted, not yet handled
  client_->Disconnect();
  Flush();
  EXPECT_EQ(observer_.events, std::vector<std::string>{"disconnect:0"});
  clock.AdvanceTime(30000);
  Flush();
  EXPECT_EQ(observer_.heartbeats, 0) << "no timers after Disconnect";
  EXPECT_EQ(log_.urls.size(), 1u);
}

TEST_F(SignalClientTest, AfterConnectingALostLinkGoesToTheObserverWithoutSwitching) {
  MakeClient(2);
  client_->Connect();
  transport()->Connected();
  Flush();
  transport()->SignalDisconnect(104, "reset");
  Flush();
  EXPECT_EQ(observer_.events, (std::vector<std::string>{"connected", "disconnect:104"}));
  EXPECT_EQ(log_.urls.size(), 1u);
}

TEST_F(SignalClientTest, EventsKeepTheirOrder) {
  MakeClient();
  client_->Connect();
  transport()->Connected();
  transport()->Receive(R"({"jsonrpc":"2.0","method":"first"})");
  EXPECT_TRUE(observer_.events.empty()) << "handed over by a posted task";
  Flush();
  EXPECT_EQ(observer_.events, std::vector<std::string>{"connected"});
  ASSERT_EQ(observer_.notifications.size(), 1u);
}

TEST_F(SignalClientTest, EventsFromAnotherThreadArriveInOrderOnTheOwnerThread) {
  MakeClient();
  client_->Connect();
  FakeTransport* link = transport();
  constexpr int kCount = 200;
  std::thread emitter([link] {
    link->SignalConnected(0);
    for (int i = 0; i < kCount; ++i) {
      link->Receive(R"({"jsonrpc":"2.0","method":"n","seq":)" + std::to_string(i) + "}");
    }
  });
  emitter.join();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (observer_.notifications.size() < kCount && std::chrono::steady_clock::now() < deadline) {
    thread_.ProcessMessages(5);
  }
  EXPECT_EQ(observer_.events, std::vector<std::string>{"connected"});
  ASSERT_EQ(observer_.notifications.size(), static_cast<size_t>(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(observer_.notifications[i].seq, i);
}

TEST_F(SignalClientTest, ClearPendingRequestsAnswersAllButPingsByPostedTasks) {
  ConnectAndOpen();
  auto ping = RecordingAck::Create();
  auto join = RecordingAck::Create();
  auto neutral = RecordingAck::Create();
  Json::Value s;
  s["streamId"] = "s";
  client_->Emit("ping", Json::Value(), ping, 0, 0);
  client_->Emit("joinRoom", Json::Value(), join, 0, 0);
  client_->Emit("controlStream", s, neutral, 0, 0);
  client_->Emit("unsubscribeStream", s, RecordingAck::Create(), 0, 0);
  client_->ClearPendingRequests();
  EXPECT_EQ(client_->pending_count(), 0u);
  EXPECT_EQ(join->calls(), 0u) << "not inside the call";
  Flush();
  EXPECT_EQ(ping->calls(), 0u);
  EXPECT_EQ(neutral->calls(), 0u);
  ASSERT_EQ(join->calls(), 1u);
  EXPECT_EQ(join->codes[0], 1281);
  EXPECT_EQ(join->values[0], Parse(R"({"code":1281,"message":"mpc no connected"})"));
}

// An ack that drops the last reference to the client when it is answered.
class ReleasingAck : public SignalAck {
 public:
  void OnAck(const Json::Value&, int code) override {
    codes.push_back(code);
    if (client) {
      client->ClearObserver();
      client = nullptr;
    }
  }
  rtc::scoped_refptr<SignalClient> client;
  std::vector<int> codes;
};

TEST_F(SignalClientTest, DisconnectAnswersPendingRequestsEvenIfTheClientGoes) {
  ConnectAndOpen();
  rtc::scoped_refptr<ReleasingAck> first(new rtc::RefCountedObject<ReleasingAck>());
  auto second = RecordingAck::Create();
  client_->Emit("joinRoom", Json::Value(), first, 0, 0);
  client_->Emit("publishStream", Json::Value(), second, 0, 0);
  first->client = client_;
  client_->Disconnect();
  EXPECT_EQ(transport()->disconnects, 1);
  EXPECT_EQ(client_->pending_count(), 0u);
  client_->ClearObserver();
  client_ = nullptr;  // the ack holds the last reference now
  Flush();
  EXPECT_EQ(first->codes, std::vector<int>{1281});
  ASSERT_EQ(second->calls(), 1u) << "not lost when the client went in the first answer";
  EXPECT_EQ(second->codes[0], 1281);
}

TEST_F(SignalClientTest, PublishAndSubscribeRequestsAreSentWithTheirSdp) {
  ConnectAndOpen();
  Json::Value params;
  params["options"]["sdpOffer"] = "v=0 real sdp";
  client_->Emit("publishStream", params, RecordingAck::Create(), 0, 0);
  EXPECT_EQ(Parse(transport()->sent[0])["params"]["options"]["sdpOffer"].asString(),
            "v=0 real sdp") << "only the log line is shortened";
}

}  // namespace
}  // namespace zelk
