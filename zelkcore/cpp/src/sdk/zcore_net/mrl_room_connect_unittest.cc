// The room's signalling connection against the local room service over
// real sockets; the fake clock drives the 15 s keep-alive, the 60 s silence
// check and the 5 s reconnect rounds.
#include "sdk/zcore_net/mrl_room_connect.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json_helpers.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/logging.h"
#include "sdk/zcore_net/test/event_recorder.h"
#include "support/service_process.h"

namespace zelk {
namespace {

using test::EventRecorder;

// Records both observers' calls as text: "connected <url> <location>", ...
class Recorder : public MrlConnectionObserver, public MrlNotificationObserver {
 public:
  explicit Recorder(EventRecorder* events) : events_(events) {}

  void OnConnectionConnected(const std::string& url, const std::string& location) override {
    events_->Add("connected " + url + " " + location);
  }
  void OnConnectionLost() override { events_->Add("lost"); }
  void OnConnectionFailed(const MrlError& error) override {
    events_->Add("failed " + std::to_string(error.code) + " " + error.message);
  }
  void OnTryToReconnect() override { events_->Add("try"); }
  void OnReconnectComplete(const std::string& url, const std::string& location) override {
    events_->Add("reconnected " + url + " " + location);
  }
  void OnChangeSignalNodeComplete(const MrlSignalNode& old_node,
                                  const MrlSignalNode& new_node) override {
    events_->Add("changed " + old_node.location + " " + new_node.location);
  }
  void OnSignalStatistics(const std::string&) override {}

#define RECORD_NOTICE(Name) \
  void Name(const Json::Value& params) override { events_->Add("notice " #Name " " + JsonValueToString(params)); }
  RECORD_NOTICE(OnUserJoin)
  RECORD_NOTICE(OnPublishStream)
  RECORD_NOTICE(OnLeaveUser)
  RECORD_NOTICE(OnEvicted)
  RECORD_NOTICE(OnUnpublished)
  RECORD_NOTICE(OnSendMessage)
  RECORD_NOTICE(OnCustomMessage)
  RECORD_NOTICE(OnRoomClosed)
  RECORD_NOTICE(OnRoomError)
  RECORD_NOTICE(OnStreamDisconnected)
  RECORD_NOTICE(OnStreamUpdate)
  RECORD_NOTICE(OnUserRejoined)
  RECORD_NOTICE(OnSessionClosed)
  RECORD_NOTICE(OnChangeSignalNode)
  RECORD_NOTICE(OnRebuildMediaRelation)
  RECORD_NOTICE(OnTokenWillExpire)
  RECORD_NOTICE(OnTokenExpire)
#undef RECORD_NOTICE

 private:
  EventRecorder* events_;
};

// The answers of requests, as "<method> <code> <value>".
struct Answers {
  EventRecorder events;
  MrlRequestCallback For(const std::string& method) {
    return [this, method](const Json::Value& v, int code) {
      events.Add(method + " " + std::to_string(code) + " " + JsonValueToString(v));
    };
  }
};

MrlSignalNode Node(const std::string& location, const std::string& url, int delay = 0,
                   const std::string& kcpurl = "") {
  MrlSignalNode n;
  n.location = location;
  n.url = url;
  n.kcpurl = kcpurl;
  n.delay = delay;
  return n;
}

class MrlRoomConnectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new test::ServiceProcess();
    ASSERT_TRUE(service_->Start({"room:n1", "room:n2"})) << service_->error();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
    Stall("n1", false);
    Stall("n2", false);
    connect_ = MrlRoomConnect::Create();
    connect_->RegisterConnectionObserver(&recorder_);
    connect_->RegisterNotificationObserver(&recorder_);
  }

  void TearDown() override {
    connect_->UnRegisterConnectionObserver();
    connect_->UnRegisterNotificationObserver();
    connect_->Disconnect();
    connect_ = nullptr;
  }

  static std::string Url(const std::string& node) { return service_->Url("ws", node, "/", "127.0.0.1"); }

  static std::string NodeList(const std::vector<MrlSignalNode>& nodes) {
    MrlProxyList list;
    list.proxies = nodes;
    return list.ToJsonString();
  }

  void Connect(const std::vector<MrlSignalNode>& nodes, bool by_speed = false) {
    connect_->ConnectProxy(NodeList(nodes), "secret-token", "10.1.2.3", "", false, 5000, by_speed);
  }

  static Json::Value Ctl(const std::string& cmd, Json::Value body = Json::Value(Json::objectValue)) {
    Json::Value reply = service_->Control(cmd, body);
    EXPECT_TRUE(reply["ok"].asBool()) << cmd << ": " << JsonValueToString(reply);
    return reply;
  }
  static void Stall(const std::string& node, bool on) {
    Json::Value body;
    body["node"] = node;
    body["on"] = on;
    Ctl("room/stall", body);
  }
  // How many connections node `name` accepted.
  static int Accepts(const std::string& name) {
    Json::Value body;
    body["server"] = name;
    body["event"] = "accept";
    return static_cast<int>(Ctl("ws/events", body)["events"].size());
  }
  static Json::Value Messages(const std::string& name, const std::string& method) {
    Json::Value body;
    body["server"] = name;
    body["method"] = method;
    return Ctl("ws/messages", body)["messages"];
  }
  static void Drop(const std::string& name) {
    Json::Value body;
    body["server"] = name;
    body["how"] = "reset";
    body["conn"] = "all";
    Ctl("ws/drop", body);
  }

  // Moves the clock in steps until `count` events start with `prefix`.
  // Returns the steps taken, -1 when the bound is reached. Failures take
  // real time to arrive, so a step may pass before a round is scheduled.
  int AdvanceUntil(const std::string& prefix, int count, int step_ms = 5000, int max_steps = 30) {
    for (int i = 1; i <= max_steps; ++i) {
      clock_.AdvanceTime(step_ms);
      if (events_.WaitFor(prefix, count, 300)) return i;
    }
    return -1;
  }

  std::shared_ptr<MrlJoinRequest> JoinBody(const std::string& user = "u1") {
    auto body = std::make_shared<MrlJoinRequest>();
    body->room_id = "room1";
    body->user_id = user;
    return body;
  }

  static test::ServiceProcess* service_;
  rtc::ScopedFakeClock clock_;
  EventRecorder events_;
  Recorder recorder_{&events_};
  Answers answers_;
  rtc::scoped_refptr<MrlRoomConnect> connect_;
};

test::ServiceProcess* MrlRoomConnectTest::service_ = nullptr;

TEST(MrlConnectionBaseNodesTest, BuildEndpoints) {
  auto ws_first = MrlConnectionBase::BuildEndpoints("ws://a", "kcp://a", false);
  ASSERT_EQ(2u, ws_first.size());
  EXPECT_EQ("ws://a", ws_first[0].url);
  EXPECT_EQ(SignalTransport::kTypeWebSocket, ws_first[0].protocol_type);
  EXPECT_EQ(SignalTransport::kTypeKcp, ws_first[1].protocol_type);
  auto kcp_first = MrlConnectionBase::BuildEndpoints("ws://a", "kcp://a", true);
  ASSERT_EQ(2u, kcp_first.size());
  EXPECT_EQ("kcp://a", kcp_first[0].url);
  EXPECT_EQ(1u, MrlConnectionBase::BuildEndpoints("", "kcp://a", false).size());
  EXPECT_TRUE(MrlConnectionBase::BuildEndpoints("", "", true).empty());
}

TEST(MrlConnectionBaseNodesTest, MergeKeepsOrderDropsInvalidAndRepeats) {
  std::vector<MrlSignalNode> first = {Node("n", "ws://n"), Node("bad", ""), Node("n", "ws://n")};
  std::vector<MrlSignalNode> second = {Node("a", "ws://a"), Node("n2", "ws://n")};
  auto merged = MrlConnectionBase::MergeNodes(first, second);
  ASSERT_EQ(2u, merged.size());
  EXPECT_EQ("n", merged[0].location);
  EXPECT_EQ("a", merged[1].location);
  // Repeated node changes to the same nodes do not grow the list.
  auto again = MrlConnectionBase::MergeNodes(first, merged);
  EXPECT_EQ(2u, again.size());
}

TEST(MrlConnectionBaseNodesTest, FindNodeByUrlComparesWholeEndpoints) {
  std::vector<MrlSignalNode> nodes = {Node("ws-only", "ws://h:1/sig"),
                                      Node("prefix", "ws://h:1/sig?x=1"),
                                      Node("both", "ws://h:2/", 0, "kcp://h:3")};
  struct Case {
    const char* url;
    int protocol;
    const char* want;
  } const cases[] = {
      {"ws://h:1/sig", 0, "ws-only"},
      {"ws://h:1/sig?x=1", 0, "prefix"},  // an endpoint URL may hold a query itself
      {"kcp://h:3", 1, "both"},           // an empty kcpurl matches nothing
      {"kcp://h:9", 1, ""},
      {"ws://h:1/sig/more", 0, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, MrlConnectionBase::FindNodeByUrl(nodes, c.url, c.protocol).location) << c.url;
  }
}

TEST_F(MrlRoomConnectTest, BadParamsAndEmptyListFail) {
  connect_->ConnectProxy("", "t", "", "", false, 1000, false);
  connect_->ConnectProxy(NodeList({Node("x", "")}), "t", "", "", false, 1000, false);
  connect_->ConnectProxy(NodeList({Node("x", Url("n1"))}), "", "", "", false, 1000, false);
  ASSERT_TRUE(events_.WaitFor("failed", 3));
  EXPECT_EQ((std::vector<std::string>{"failed 256 connect mpc server params is invalid",
                                      "failed 256 mpc server url is empty",
                                      "failed 256 connect mpc server params is invalid"}),
            events_.Events());
}

TEST_F(MrlRoomConnectTest, RequestWhileNotConnectedGets1281) {
  connect_->JoinRoom(JoinBody(), answers_.For("join"));
  ASSERT_TRUE(answers_.events.WaitFor("join"));
  EXPECT_EQ(R"(join 1281 {"code":1281,"message":"mpc no connected"})", answers_.events.Find("join"));
}

TEST_F(MrlRoomConnectTest, OrderedFallsBackToNextNodeAndHidesToken) {
  Json::Value refuse;
  refuse["server"] = "n1";
  refuse["mode"] = "refuse";
  Ctl("ws/handshake", refuse);
  Connect({Node("first", Url("n1")), Node("second", Url("n2"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  EXPECT_EQ("connected " + Url("n2") + " second", events_.Find("connected"));
  EXPECT_EQ(std::string::npos, events_.Find("connected").find("secret-token"));
  EXPECT_EQ(1, Accepts("n1"));
  // The query carried the token and the ip.
  Json::Value body;
  body["server"] = "n2";
  body["event"] = "request";
  Json::Value req = Ctl("ws/events", body)["events"][0];
  EXPECT_EQ("secret-token", req["params"]["token"].asString());
  EXPECT_EQ("10.1.2.3", req["params"]["ip"].asString());
}

// A node's query may carry its authentication: no log line shows it, the
// connection still uses it.
class QueryLineSink : public rtc::LogSink {
 public:
  using rtc::LogSink::OnLogMessage;
  void OnLogMessage(const std::string& msg, rtc::LoggingSeverity, const char*) override {
    OnLogMessage(msg);
  }
  void OnLogMessage(const std::string& msg) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (msg.find("node-auth-7f3a") != std::string::npos) ++secret_lines_;
    if (msg.find("ConnectProxy") != std::string::npos) ++list_lines_;
  }
  int secret_lines() {
    std::lock_guard<std::mutex> lock(mu_);
    return secret_lines_;
  }
  int list_lines() {
    std::lock_guard<std::mutex> lock(mu_);
    return list_lines_;
  }

 private:
  std::mutex mu_;
  int secret_lines_ = 0;
  int list_lines_ = 0;
};

TEST_F(MrlRoomConnectTest, NodeQueriesStayOutOfTheLogs) {
  QueryLineSink sink;
  rtc::LogMessage::AddLogToStream(&sink, rtc::LS_VERBOSE);
  const std::string url = service_->Url("ws", "n1", "/?auth=node-auth-7f3a", "127.0.0.1");
  Connect({Node("first", url, 0, "kcp://127.0.0.1:9?auth=node-auth-7f3a")});
  const bool connected = events_.WaitFor("connected");
  rtc::LogMessage::RemoveLogToStream(&sink);
  ASSERT_TRUE(connected);
  EXPECT_EQ(1, sink.list_lines());
  EXPECT_EQ(0, sink.secret_lines());
  // The handshake carried the query all the same.
  Json::Value body;
  body["server"] = "n1";
  body["event"] = "request";
  Json::Value req = Ctl("ws/events", body)["events"][0];
  EXPECT_NE(std::string::npos, JsonValueToString(req).find("node-auth-7f3a"))
      << JsonValueToString(req);
}

TEST_F(MrlRoomConnectTest, PreferKcpFallsBackToWebSocketOfTheSameNode) {
  // Nothing answers the KCP login: it times out (on the fake clock) and the
  // same node's WebSocket URL is tried.
  connect_->ConnectProxy(NodeList({Node("both", Url("n1"), 0, "kcp://127.0.0.1:9")}), "t", "", "",
                         true, 5000, false);
  for (int i = 0; i < 40 && events_.Count("connected") == 0; ++i) {
    clock_.AdvanceTime(500);
    events_.WaitFor("connected", 1, 50);
  }
  ASSERT_TRUE(events_.WaitFor("connected"));
  EXPECT_EQ("connected " + Url("n1") + " both", events_.Find("connected"));
  EXPECT_EQ(1, Accepts("n1"));
}

TEST_F(MrlRoomConnectTest, AllNodesFailingReportsOnce) {
  Json::Value refuse;
  refuse["mode"] = "refuse";
  refuse["server"] = "n1";
  Ctl("ws/handshake", refuse);
  refuse["server"] = "n2";
  Ctl("ws/handshake", refuse);
  Connect({Node("first", Url("n1")), Node("second", Url("n2"))});
  ASSERT_TRUE(events_.WaitFor("failed"));
  EXPECT_EQ("failed 256 all mpc connect failed", events_.Find("failed"));
  EXPECT_EQ(1, events_.Count("failed"));
}

TEST_F(MrlRoomConnectTest, SpeedDispatchFirstWinsAndLaterNodeIsCancelled) {
  Connect({Node("fast", Url("n1"), 0), Node("slow", Url("n2"), 300)}, true);
  ASSERT_TRUE(events_.WaitFor("connected"));
  EXPECT_EQ("connected " + Url("n1") + " fast", events_.Find("connected"));
  clock_.AdvanceTime(1000);
  // The slow node's task was cancelled by the win.
  EXPECT_EQ(0, Accepts("n2"));
  EXPECT_EQ(1u, connect_->client_count_for_testing());
}

TEST_F(MrlRoomConnectTest, SpeedDispatchLoserIsTornDown) {
  // n1 answers its upgrade late (real time): n2, started at the same time, wins.
  Json::Value late;
  late["server"] = "n1";
  late["mode"] = "normal";
  late["delay_ms"] = 400;
  Ctl("ws/handshake", late);
  Connect({Node("late", Url("n1"), 0), Node("quick", Url("n2"), 0)}, true);
  ASSERT_TRUE(events_.WaitFor("connected"));
  EXPECT_EQ("connected " + Url("n2") + " quick", events_.Find("connected"));
  EXPECT_EQ(1u, connect_->client_count_for_testing());
  Json::Value closed;
  closed["server"] = "n1";
  closed["what"] = "event";
  closed["event"] = "close";
  closed["timeout_ms"] = 5000;
  EXPECT_TRUE(Ctl("ws/wait", closed)["reached"].asBool());
  EXPECT_EQ(1, events_.Count("connected"));
}

TEST_F(MrlRoomConnectTest, SessionIdFromJoinIsStampedUntilSessionClosed) {
  Connect({Node("n1", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  connect_->JoinRoom(JoinBody(), answers_.For("join"));
  ASSERT_TRUE(answers_.events.WaitFor("join 0"));
  const std::string session = connect_->session_id_for_testing();
  EXPECT_FALSE(session.empty());
  auto query = std::make_shared<MrlQueryUserRequest>();
  query->room_id = "room1";
  query->user_id = "u1";
  query->query_ids = {"u1"};
  connect_->QueryUser(query, answers_.For("query"));
  ASSERT_TRUE(answers_.events.WaitFor("query 0"));
  Json::Value sent = Messages("n1", "queryUser");
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(session, sent[0]["json"]["params"]["sessionId"].asString());

  Json::Value push;
  push["server"] = "n1";
  push["method"] = "sessionClosed";
  push["params"] = Json::Value(Json::objectValue);
  Ctl("ws/push", push);
  ASSERT_TRUE(events_.WaitFor("notice OnSessionClosed"));
  EXPECT_EQ("", connect_->session_id_for_testing());
}

TEST_F(MrlRoomConnectTest, StampedRequestsCarrySendAndReceiveTimes) {
  Connect({Node("n1", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  connect_->JoinRoom(JoinBody(), answers_.For("join"));
  ASSERT_TRUE(answers_.events.WaitFor("join 0"));
  auto publish = std::make_shared<MrlStreamRequest>();
  publish->room_id = "room1";
  publish->user_id = "u1";
  publish->stream_id = "s1";
  publish->options["audio"] = true;
  Json::Value published;
  connect_->PublishStream(publish, [&](const Json::Value& v, int code) {
    published = v;
    answers_.events.Add("publish " + std::to_string(code));
  });
  ASSERT_TRUE(answers_.events.WaitFor("publish 0"));
  EXPECT_TRUE(published.isMember("sdpAnswer"));
  EXPECT_TRUE(published.isMember("__rpc_id__"));
  EXPECT_LE(published["sendTs"].asInt64(), published["receiveTs"].asInt64());
  EXPECT_EQ(std::string::npos, answers_.events.Find("join 0").find("sendTs"));

  // A control request that times out still gets both stamps.
  Json::Value silent;
  silent["server"] = "n1";
  silent["method"] = "controlStream";
  silent["no_answer"] = true;
  Ctl("ws/rule", silent);
  auto control = std::make_shared<MrlControlStreamRequest>();
  control->stream_id = "s1";
  control->timeout_ms = 8000;
  Json::Value controlled;
  connect_->ControlStream(control, [&](const Json::Value& v, int code) {
    controlled = v;
    answers_.events.Add("control " + std::to_string(code));
  });
  ASSERT_TRUE(service_->Control("ws/wait", [] {
    Json::Value w;
    w["server"] = "n1";
    w["method"] = "controlStream";
    return w;
  }())["reached"].asBool());
  clock_.AdvanceTime(9500);
  ASSERT_TRUE(answers_.events.WaitFor("control 1281"));
  EXPECT_EQ("signal send timeout", controlled["message"].asString());
  EXPECT_TRUE(controlled.isMember("sendTs"));
  EXPECT_TRUE(controlled.isMember("receiveTs"));
}

TEST_F(MrlRoomConnectTest, EveryNotificationIsDispatched) {
  Connect({Node("n1", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  const char* kTable[][2] = {
      {"joinUser", "OnUserJoin"},
      {"leaveUser", "OnLeaveUser"},
      {"evicted", "OnEvicted"},
      {"publishStream", "OnPublishStream"},
      {"unpublishStream", "OnUnpublished"},
      {"sendMessage", "OnSendMessage"},
      {"customMessage", "OnCustomMessage"},
      {"roomClosed", "OnRoomClosed"},
      {"roomError", "OnRoomError"},
      {"streamDisconnected", "OnStreamDisconnected"},
      {"streamUpdate", "OnStreamUpdate"},
      {"userRejoined", "OnUserRejoined"},
      {"sessionClosed", "OnSessionClosed"},
      {"changeSignalNode", "OnChangeSignalNode"},
      {"rebuildMediaRelation", "OnRebuildMediaRelation"},
      {"tokenWillExpire", "OnTokenWillExpire"},
      {"tokenExpire", "OnTokenExpire"},
  };
  Json::Value unknown;
  unknown["server"] = "n1";
  unknown["method"] = "noSuchThing";
  unknown["params"]["k"] = 1;
  Ctl("ws/push", unknown);
  for (const auto& row : kTable) {
    Json::Value push;
    push["server"] = "n1";
    push["method"] = row[0];
    push["params"]["m"] = row[0];
    Ctl("ws/push", push);
  }
  ASSERT_TRUE(events_.WaitFor("notice", 17));
  std::vector<std::string> got;
  for (const std::string& e : events_.Events()) {
    if (e.rfind("notice ", 0) == 0) got.push_back(e);
  }
  ASSERT_EQ(17u, got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::string("notice ") + kTable[i][1] + " {\"m\":\"" + kTable[i][0] + "\"}", got[i]);
  }
}

TEST_F(MrlRoomConnectTest, NotificationFromInactiveClientIsDropped) {
  Connect({Node("n1", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  // A client that is not the connection's active one (a race loser, say).
  SignalClientConfig config;
  config.endpoints.emplace_back(Url("n2"), SignalTransport::kTypeWebSocket);
  rtc::scoped_refptr<SignalClient> stray = SignalClient::Create(config);
  SignalClientObserver* as_observer = connect_.get();
  as_observer->OnNotify(stray, "tokenExpire", Json::Value(Json::objectValue), -1);
  Json::Value push;
  push["server"] = "n1";
  push["method"] = "tokenWillExpire";
  push["params"]["seconds"] = 1;
  Ctl("ws/push", push);
  ASSERT_TRUE(events_.WaitFor("notice OnTokenWillExpire"));
  EXPECT_EQ(0, events_.Count("notice OnTokenExpire"));
}

TEST_F(MrlRoomConnectTest, HeartbeatEvery15Seconds) {
  Connect({Node("n1", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  Json::Value wait;
  wait["server"] = "n1";
  wait["method"] = "ping";
  wait["count"] = 1;
  ASSERT_TRUE(Ctl("ws/wait", wait)["reached"].asBool());
  const int first = static_cast<int>(Messages("n1", "ping").size());
  for (int i = 1; i <= 3; ++i) {
    clock_.AdvanceTime(15000);
    wait["count"] = first + i;
    ASSERT_TRUE(Ctl("ws/wait", wait)["reached"].asBool()) << i;
  }
  EXPECT_EQ(first + 3, static_cast<int>(Messages("n1", "ping").size()));
  EXPECT_EQ(0, events_.Count("lost"));
}

TEST_F(MrlRoomConnectTest, DroppedLinkFailsPendingAndReconnectsAtOnce) {
  Connect({Node("n1", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  Json::Value silent;
  silent["server"] = "n1";
  silent["method"] = "queryUser";
  silent["no_answer"] = true;
  silent["times"] = 1;
  Ctl("ws/rule", silent);
  auto query = std::make_shared<MrlQueryUserRequest>();
  connect_->QueryUser(query, answers_.For("query"));
  Json::Value wait;
  wait["server"] = "n1";
  wait["method"] = "queryUser";
  ASSERT_TRUE(Ctl("ws/wait", wait)["reached"].asBool());
  Drop("n1");
  ASSERT_TRUE(events_.WaitFor("reconnected"));
  EXPECT_EQ((std::vector<std::string>{"connected " + Url("n1") + " n1", "lost", "try",
                                      "reconnected " + Url("n1") + " n1"}),
            events_.Events());
  ASSERT_TRUE(answers_.events.WaitFor("query"));
  EXPECT_EQ(R"(query 1281 {"code":1281,"message":"mpc no connected"})",
            answers_.events.Find("query"));
  EXPECT_EQ(1, answers_.events.Count("query"));
}

TEST_F(MrlRoomConnectTest, FailedRoundsRepeatEvery5Seconds) {
  Connect({Node("n1", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  Json::Value refuse;
  refuse["server"] = "n1";
  refuse["mode"] = "refuse";
  refuse["times"] = 2;
  Ctl("ws/handshake", refuse);
  Drop("n1");
  // The first round starts at once and fails; the next ones wait for the clock.
  ASSERT_TRUE(events_.WaitFor("try", 1));
  ASSERT_GT(AdvanceUntil("try", 2), 0);
  ASSERT_GT(AdvanceUntil("reconnected", 1), 0);
  EXPECT_EQ(3, events_.Count("try"));
  EXPECT_EQ(1, events_.Count("lost"));
  EXPECT_EQ(0, events_.Count("failed"));
}

TEST_F(MrlRoomConnectTest, SilentServerCausesOneReconnect) {
  Connect({Node("n1", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  Json::Value wait;
  wait["server"] = "n1";
  wait["method"] = "ping";
  ASSERT_TRUE(Ctl("ws/wait", wait)["reached"].asBool());
  Stall("n1", true);
  connect_->JoinRoom(JoinBody(), answers_.For("join"));
  wait["method"] = "joinRoom";
  ASSERT_TRUE(Ctl("ws/wait", wait)["reached"].asBool());
  for (int i = 0; i < 3; ++i) clock_.AdvanceTime(15000);
  EXPECT_EQ(0, events_.Count("lost"));
  // Exactly 60 s without an answer is not yet silence: more than that is.
  clock_.AdvanceTime(15000);
  EXPECT_FALSE(events_.WaitFor("lost", 1, 300));
  // The next request re-arms the check; its next run finds the silence.
  ASSERT_GT(AdvanceUntil("reconnected", 1, 15000, 6), 0);
  EXPECT_EQ(1, events_.Count("lost"));
  EXPECT_EQ(1, events_.Count("try"));
  ASSERT_TRUE(answers_.events.WaitFor("join"));
  EXPECT_EQ(R"(join 1281 {"code":1281,"message":"mpc no connected"})", answers_.events.Find("join"));
}

TEST_F(MrlRoomConnectTest, SilenceCheckDoesNotDoubleReconnectRounds) {
  Connect({Node("n1", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  Json::Value wait;
  wait["server"] = "n1";
  wait["method"] = "ping";
  ASSERT_TRUE(Ctl("ws/wait", wait)["reached"].asBool());  // the silence check is armed
  Json::Value refuse;
  refuse["server"] = "n1";
  refuse["mode"] = "refuse";
  Ctl("ws/handshake", refuse);
  Drop("n1");
  ASSERT_TRUE(events_.WaitFor("try", 1));
  // Well past the lost link's silence check (60 s): one round per 5 s step.
  int steps = 0;
  for (int tries = events_.Count("try"); steps < 40; ++steps) {
    clock_.AdvanceTime(5000);
    events_.WaitFor("try", tries + 1, 300);
    const int now = events_.Count("try");
    ASSERT_LE(now - tries, 1) << "two rounds ran in one step at step " << steps;
    tries = now;
  }
  EXPECT_GE(events_.Count("try"), 13);
  Json::Value clear;
  clear["server"] = "n1";
  Ctl("ws/clear_rules", clear);
  ASSERT_GT(AdvanceUntil("reconnected", 1), 0);
  EXPECT_EQ(1, events_.Count("lost"));
  EXPECT_EQ(1u, connect_->client_count_for_testing());
}

TEST_F(MrlRoomConnectTest, NotificationAt50SecondsKeepsTheLink) {
  Connect({Node("n1", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  Json::Value silent;
  silent["server"] = "n1";
  silent["method"] = "*";
  silent["no_answer"] = true;
  Ctl("ws/rule", silent);
  connect_->JoinRoom(JoinBody(), answers_.For("join"));
  Json::Value wait;
  wait["server"] = "n1";
  wait["method"] = "joinRoom";
  ASSERT_TRUE(Ctl("ws/wait", wait)["reached"].asBool());
  clock_.AdvanceTime(50000);
  Json::Value push;
  push["server"] = "n1";
  push["method"] = "tokenWillExpire";
  push["params"]["seconds"] = 30;
  Ctl("ws/push", push);
  ASSERT_TRUE(events_.WaitFor("notice OnTokenWillExpire"));
  clock_.AdvanceTime(11000);
  EXPECT_EQ(0, events_.Count("lost"));
}

TEST_F(MrlRoomConnectTest, ChangeProxyMovesToNewNode) {
  Connect({Node("one", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  for (int round = 1; round <= 2; ++round) {
    connect_->ChangeProxy({Node("two", Url("n2"))});
    ASSERT_TRUE(events_.WaitFor("changed", round));
  }
  EXPECT_EQ("changed one two", events_.Find("changed"));
  std::vector<MrlSignalNode> working = connect_->working_nodes_for_testing();
  ASSERT_EQ(2u, working.size());
  EXPECT_EQ("two", working[0].location);
  EXPECT_EQ("one", working[1].location);
  EXPECT_EQ(2, Accepts("n2"));
  EXPECT_EQ(0, events_.Count("lost"));
}

TEST_F(MrlRoomConnectTest, DisconnectAnswersPendingRequests) {
  Connect({Node("n1", Url("n1"))});
  ASSERT_TRUE(events_.WaitFor("connected"));
  Json::Value silent;
  silent["server"] = "n1";
  silent["method"] = "joinRoom";
  silent["no_answer"] = true;
  Ctl("ws/rule", silent);
  connect_->JoinRoom(JoinBody(), answers_.For("join"));
  Json::Value wait;
  wait["server"] = "n1";
  wait["method"] = "joinRoom";
  ASSERT_TRUE(Ctl("ws/wait", wait)["reached"].asBool());
  connect_->Disconnect();
  ASSERT_TRUE(answers_.events.WaitFor("join"));
  EXPECT_EQ(R"(join 1281 {"code":1281,"message":"mpc no connected"})", answers_.events.Find("join"));
}

}  // namespace
}  // namespace zelk
