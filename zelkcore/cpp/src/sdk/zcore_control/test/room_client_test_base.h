#ifndef SDK_ZCORE_CONTROL_TEST_ROOM_CLIENT_TEST_BASE_H_
#define SDK_ZCORE_CONTROL_TEST_ROOM_CLIENT_TEST_BASE_H_

// Room clients on their own "zelkcore_thread"s against the local room
// service (tests/service, "room" nodes n1 and n2), with every observer call
// recorded as text.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json_helpers.h"
#include "rtc_base/fake_clock.h"
#include "sdk/zcore_control/bean/fake_mrl_stream.h"
#include "sdk/zcore_control/mrl_room_client.h"
#include "sdk/zcore_net/test/event_recorder.h"
#include "support/service_process.h"

namespace zelk {
namespace test {


inline std::string JoinIds(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

// Every observer call as one line of text.
class ObserverRecorder : public MrlRoomClientObserver {
 public:
  explicit ObserverRecorder(EventRecorder* events) : e_(events) {}

  void OnRoomConnected(const std::string& url, const std::string& loc) override {
    e_->Add("connected " + url + " " + loc);
  }
  void OnRoomConnectLost() override { e_->Add("lost"); }
  void OnRoomConnectFailed(const MrlError& error) override {
    e_->Add("connect_failed " + std::to_string(error.code) + " " + error.message);
  }
  void OnTryToReConnect() override { e_->Add("try"); }
  void OnRoomReconnectComplete(const std::string& url, const std::string& loc) override {
    e_->Add("reconnected " + url + " " + loc);
  }
  void OnChangeSignalNodeComplete(const MrlSignalNode& o, const MrlSignalNode& n) override {
    e_->Add("node_changed " + o.location + " " + n.location);
  }
  void OnSignalStatistics(const std::string&) override {}
  void OnEnterRoom(const std::string& call_id, const std::string& session_id, int rpc_id) override {
    e_->Add("enter " + std::string(call_id.empty() ? "-" : "call") + " " +
            (session_id.empty() ? "-" : "session") + " " + std::to_string(rpc_id >= 0));
  }
  void OnLeaveRoom(int rpc_id) override { e_->Add("leave " + std::to_string(rpc_id)); }
  void OnRequestError(const MrlError& error, int type, const std::string& user,
                      const std::string& stream) override {
    e_->Add("request_error " + std::to_string(error.code) + " " + error.message + " " +
            std::to_string(type) + " " + user + " " + stream);
  }
  void OnUserJoined(const std::string& room, rtc::scoped_refptr<MrlUser> user) override {
    e_->Add("user_joined " + room + " " + user->id());
  }
  void OnParticipantPublished(const std::string& room, const std::string& user,
                              const std::string& stream) override {
    e_->Add("published " + room + " " + user + " " + stream);
  }
  void OnParticipantUnpublished(const std::string& room, const std::string& user,
                                const std::vector<std::string>& streams) override {
    e_->Add("unpublished " + room + " " + user + " " + JoinIds(streams));
  }
  void OnMessage(const std::string& room, const std::string& user, const std::string& to,
                 const std::string& msg, int seq) override {
    e_->Add("message " + room + " " + user + " [" + to + "] " + msg + " " + std::to_string(seq));
  }
  void OnCustomMessage(const std::string& room, const std::string& user, const std::string& to,
                       const std::string& msg) override {
    e_->Add("custom " + room + " " + user + " [" + to + "] " + msg);
  }
  void OnPeerLeaveRoom(const std::string& room, const std::string& user) override {
    e_->Add("peer_left " + room + " " + user);
  }
  void OnEvicted(const std::string& room, bool is_local, rtc::scoped_refptr<MrlUser> user) override {
    e_->Add("evicted " + room + " " + std::to_string(is_local) + " " + (user ? user->id() : "-"));
  }
  void OnUserRejoined(const std::string& info) override { e_->Add("rejoined " + info); }
  void OnSessionClosed() override { e_->Add("session_closed"); }
  void OnRoomClosed(const std::string& reason) override { e_->Add("room_closed " + reason); }
  void OnRoomError(const std::string& text) override { e_->Add("room_error " + text); }
  void OnStreamDisconnected(const std::string& user, const std::string& stream) override {
    e_->Add("stream_disconnected " + user + " " + stream);
  }
  void OnRebuildMediaRelation(const std::string& room, const std::string& user) override {
    e_->Add("rebuild " + room + " " + user);
  }
  void OnTokenWillExpire(int seconds) override { e_->Add("token_will_expire " + std::to_string(seconds)); }
  void OnTokenExpire() override { e_->Add("token_expire"); }

 private:
  EventRecorder* e_;
};

inline constexpr char kRoom[] = "room-app1";

// One room client on its own engine thread, with its observer.
class Peer {
 public:
  explicit Peer(const std::string& user_id) : user_id(user_id), thread_(rtc::Thread::Create()) {
    thread_->SetName("zelkcore_thread", nullptr);
    thread_->Start();
    Do([this] {
      client = MrlRoomClient::Create();
      client->SetObserver(&observer_);
    });
  }
  ~Peer() {
    Do([this] {
      client->ClearObserver();
      client->WaitClose();
      client = nullptr;
    });
    thread_->Stop();
  }

  template <class F>
  void Do(F&& f) {
    thread_->Invoke<void>(RTC_FROM_HERE, std::forward<F>(f));
  }

  void Connect(const std::string& node_list) {
    Do([&] {
      client->ConnectProxy(kRoom, user_id, node_list, "tok", "", "", false, 5000, false);
    });
  }

  MrlJoinOptions JoinOptions(bool sync) const {
    MrlJoinOptions o;
    o.room_type = room_type;
    o.create = true;
    o.sync = sync;
    o.device = "test-device";
    o.extra_info = R"({"avatar":"x"})";
    return o;
  }

  void Join() {
    Do([this] {
      client->JoinRoom(kRoom, user_id, JoinOptions(false),
                       [this](const std::string&, const MrlUserList& users,
                              rtc::scoped_refptr<MrlRoomInfo> info) {
                         std::vector<std::string> ids;
                         for (const auto& u : users) ids.push_back(u->id());
                         events.Add("join_cb [" + JoinIds(ids) + "] total=" + std::to_string(info->total));
                       });
    });
  }

  void Sync() {
    Do([this] {
      client->SyncRoom(
          kRoom, user_id, JoinOptions(true),
          [this](const std::string&, const std::string&, const MrlUserList& users,
                 const std::vector<std::string>& streams, rtc::scoped_refptr<MrlRoomInfo>) {
            std::vector<std::string> ids;
            for (const auto& u : users) ids.push_back(u->id());
            events.Add("sync_cb [" + JoinIds(ids) + "] streams=[" + JoinIds(streams) + "]");
          },
          [this](const std::string&, const std::vector<std::string>& ids, const MrlUserList& users) {
            events.Add("query_cb " + std::to_string(ids.size()) + " " + std::to_string(users.size()));
          });
    });
  }

  // Connects to `node_list` and joins; true when both happened.
  bool Enter(const std::string& node_list) {
    Connect(node_list);
    if (!events.WaitFor("connected")) return false;
    Join();
    return events.WaitFor("join_cb");
  }

  // Polls `done` on the client's thread until it holds; bounded in real time.
  template <class F>
  bool WaitUntil(F done, int timeout_ms = EventRecorder::kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      bool ok = false;
      Do([&] { ok = done(); });
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  int State() {
    int s = -1;
    Do([&] { s = client->state(); });
    return s;
  }

  const std::string user_id;
  int room_type = 0;
  EventRecorder events;
  rtc::scoped_refptr<MrlRoomClient> client;

 private:
  ObserverRecorder observer_{&events};
  std::unique_ptr<rtc::Thread> thread_;
};

class RoomClientTestBase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new test::ServiceProcess();
    ASSERT_TRUE(service_->Start({"room:n1", "room:n2"})) << service_->error();
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(service_->Control("reset")["ok"].asBool()); }
  void TearDown() override {
    // Rooms of the test go away with it.
    Json::Value state = service_->Control("room/state");
    for (const std::string& id : state["rooms"].getMemberNames()) {
      Json::Value body;
      body["room"] = id;
      service_->Control("room/close", body);
    }
  }

  static std::string Url(const std::string& node) {
    return service_->Url("ws", node, "/", "127.0.0.1");
  }
  static std::string Nodes(const std::string& node = "n1") {
    MrlProxyList list;
    MrlSignalNode n;
    n.location = node;
    n.url = Url(node);
    list.proxies.push_back(n);
    return list.ToJsonString();
  }
  static Json::Value Ctl(const std::string& cmd, const Json::Value& body) {
    Json::Value reply = service_->Control(cmd, body);
    EXPECT_TRUE(reply["ok"].asBool()) << cmd << ": " << JsonValueToString(reply);
    return reply;
  }
  static Json::Value Body(std::initializer_list<std::pair<const char*, Json::Value>> members) {
    Json::Value b(Json::objectValue);
    for (const auto& [k, v] : members) b[k] = v;
    return b;
  }
  static void Push(const std::string& user, const std::string& method, const Json::Value& params) {
    Ctl("room/push", Body({{"room", kRoom}, {"user", user}, {"method", method}, {"params", params}}));
  }
  static Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(ParseJson(text, &v)) << text;
    return v;
  }
  static int Sent(const std::string& method) {
    int n = 0;
    for (const char* node : {"n1", "n2"}) {
      n += static_cast<int>(
          Ctl("ws/messages", Body({{"server", node}, {"method", method}}))["messages"].size());
    }
    return n;
  }

  static inline test::ServiceProcess* service_ = nullptr;
  rtc::ScopedFakeClock clock_;
};


}  // namespace test
}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_TEST_ROOM_CLIENT_TEST_BASE_H_
