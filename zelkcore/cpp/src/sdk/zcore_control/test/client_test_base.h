#ifndef SDK_ZCORE_CONTROL_TEST_CLIENT_TEST_BASE_H_
#define SDK_ZCORE_CONTROL_TEST_CLIENT_TEST_BASE_H_

// Room-level clients on the engine thread against the local service (room
// nodes n1 and n2 and the media server), with every observer call and every
// action record kept as text.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json_helpers.h"
#include "rtc_base/event.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_action_utils.h"
#include "sdk/sdk_base/mrl_report_channel.h"
#include "sdk/zcore_control/mrl_client.h"
#include "sdk/zcore_control/signal_body/mrl_signal_node.h"
#include "sdk/zcore_net/test/event_recorder.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "support/service_process.h"

namespace zelk {
namespace test {

inline std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

// Every engine call of one client as one line of text.
class ClientObserverRecorder : public MrlClientObserver {
 public:
  explicit ClientObserverRecorder(EventRecorder* events) : e_(events) {}

  void OnConnectLost() override { e_->Add("connect_lost"); }
  void OnTryToReConnect() override { e_->Add("try_reconnect"); }
  void OnReConnectComplete() override { e_->Add("reconnected"); }
  void OnError(int32_t code, const std::string& message) override {
    e_->Add("error " + std::to_string(code) + " " + message);
  }
  void OnEnterRoomSucceed(uint32_t, MrlClient* client) override {
    e_->Add("enter_ok " + (client ? client->client_id() : std::string("-")));
    if (on_enter) on_enter(client);
  }
  void OnEnterRoomFailed(const std::string& id, int32_t code, const std::string& msg) override {
    e_->Add("enter_failed " + id + " " + std::to_string(code) + " " + msg);
  }
  void OnSyncRoom() override { e_->Add("sync"); }
  void OnExitRoom(const std::string& id, int32_t reason) override {
    e_->Add("exit " + id + " " + std::to_string(reason));
    if (on_exit) on_exit(id);
  }
  void OnQueryUser(const std::vector<std::string>& asked,
                   const std::vector<std::string>& got) override {
    e_->Add("query [" + Join(asked) + "] [" + Join(got) + "]");
  }
  void OnRoomRecoverFailed(const std::string& id, int32_t code, const std::string& msg) override {
    e_->Add("recover_failed " + id + " " + std::to_string(code) + " " + msg);
  }
  void OnRemoteUserEnterRoom(const std::string&, const std::string& user) override {
    e_->Add("remote_enter " + user);
  }
  void OnRemoteUserExitRoom(const std::string&, const std::string& user, int32_t reason) override {
    e_->Add("remote_exit " + user + " " + std::to_string(reason));
  }
  void OnFirstAudioFrame(const std::string& user) override { e_->Add("first_audio " + user); }
  void OnFirstVideoFrameDecoded(const std::string& user, int32_t, int32_t w, int32_t h,
                                int32_t) override {
    e_->Add("first_video " + user + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  void OnSendFirstLocalVideoFrame(int32_t type) override {
    e_->Add("sent_first_video " + std::to_string(type));
  }
  void OnSendFirstLocalAudioFrame() override { e_->Add("sent_first_audio"); }
  void OnUserVideoAvailable(const std::string& user, int32_t type, bool on) override {
    e_->Add("video_available " + user + " " + std::to_string(type) + " " + std::to_string(on));
  }
  void OnUserAudioAvailable(const std::string& user, bool on) override {
    e_->Add("audio_available " + user + " " + std::to_string(on));
  }
  void OnControlStreamFailed(const std::string& user, int32_t type, int32_t kind,
                             bool enable) override {
    e_->Add("control_failed " + user + " " + std::to_string(type) + " " + std::to_string(kind) +
            " " + std::to_string(enable));
  }
  void OnRecvCustomCmdMsg(const std::string& user, int32_t cmd, int32_t, const std::string& text,
                          int32_t length) override {
    e_->Add("custom " + user + " " + std::to_string(cmd) + " [" + text + "] " +
            std::to_string(length));
  }
  void OnRecvSEIMsg(const std::string& user, const std::string& msg, int32_t) override {
    e_->Add("sei " + user + " " + msg);
  }
  void OnVideoSwitch(const std::string& user, bool on, bool local) override {
    e_->Add("video_switch " + user + " " + std::to_string(on) + " " + std::to_string(local));
  }

  // Called back into the client, as an engine may.
  std::function<void(MrlClient*)> on_enter;
  std::function<void(const std::string&)> on_exit;

 private:
  EventRecorder* e_;
};

// What the action reporter sends: the "action" names in order and the
// records whole.
class ActionRecorder : public MrlReportChannel {
 public:
  bool SendData(const std::string& text) override {
    Json::Value v;
    ParseJson(text, &v);
    return SendJsonData(v);
  }
  bool SendJsonData(const Json::Value& value) override {
    std::lock_guard<std::mutex> lock(mu_);
    records_.push_back(value);
    return true;
  }
  std::vector<Json::Value> Records() {
    std::lock_guard<std::mutex> lock(mu_);
    return records_;
  }
  // Records of action `name`.
  std::vector<Json::Value> Named(const std::string& name) {
    std::vector<Json::Value> out;
    for (const Json::Value& r : Records()) {
      if (r["action"].asString() == name) out.push_back(r);
    }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    records_.clear();
  }

 private:
  std::mutex mu_;
  std::vector<Json::Value> records_;
};

inline constexpr char kClientRoom[] = "room-app1";

// The engine side: one "zelkcore_thread" with the process-wide resources,
// the service with two room nodes and the media server.
class ClientTestEnv {
 public:
  ClientTestEnv() : thread_(rtc::Thread::Create()) {
    thread_->SetName("zelkcore_thread", nullptr);
    thread_->Start();
  }
  ~ClientTestEnv() {
    // Posted: a blocking invoke could run inside a task that waits on the
    // platform threads being destroyed.
    rtc::Event done;
    thread_->PostTask(RTC_FROM_HERE, [&done] {
      ZcoreGlobalRtcResource::DestroyInstance();
      done.Set();
    });
    done.Wait(30000);
    thread_->Stop();
    service_.Stop();
  }

  bool Start(std::string* error) {
    bool ok = false;
    Run([&ok] {
      ZcoreGlobalRtcResource* resource = ZcoreGlobalRtcResource::Instance(true);
      resource->InitWebrtcThread(nullptr, nullptr, nullptr);
      resource->Initialize(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (!resource->pc_factory()) return;
      webrtc::PeerConnectionFactoryInterface::Options options;
      options.network_allow_list = {"127.0.0.1"};
      resource->pc_factory()->SetOptions(options);
      ok = true;
    });
    if (!ok) {
      *error = "no peer-connection factory";
      return false;
    }
    if (!service_.Start({"room:n1", "room:n2", "media"})) {
      *error = service_.error();
      return false;
    }
    return true;
  }

  rtc::Thread* thread() { return thread_.get(); }
  ServiceProcess& service() { return service_; }
  void Run(std::function<void()> f) { thread_->Invoke<void>(RTC_FROM_HERE, f); }

 private:
  std::unique_ptr<rtc::Thread> thread_;
  ServiceProcess service_;
};

// One room-level client of the engine thread with its records.
class ClientPeer {
 public:
  ClientPeer(ClientTestEnv* env, const std::string& user_id) : env_(env), user_id(user_id) {
    actions_utils_ = rtc::scoped_refptr<MrlActionUtils>(new rtc::RefCountedObject<MrlActionUtils>());
    actions_utils_->SetDataChannel(&actions);
    config.app_id = "app1";
    config.room_id = "room";
    config.room_internal_Id = kClientRoom;
    config.user_id = user_id;
    config.client_id = std::string(kClientRoom) + "@" + user_id;
    config.token = "tok";
    config.quic_enabled = false;
    config.connect_timeout_ms = 5000;
    config.device = "test-device";
    config.version = "1.0";
    Do([this] {
      client = MrlClient::Create(env_->thread(), config.client_id, nullptr, actions_utils_,
                                 nullptr, nullptr, &observer);
      client->Init();
    });
  }
  ~ClientPeer() {
    Do([this] {
      if (client) client->Destroy();
      client = nullptr;
    });
    actions_utils_->SetDataChannel(nullptr);
  }

  template <class F>
  void Do(F&& f) {
    env_->thread()->Invoke<void>(RTC_FROM_HERE, std::forward<F>(f));
  }

  void EnterRoom(const std::string& nodes) {
    config.proxies_info = nodes;
    Do([this] { client->EnterRoom(&config); });
  }
  bool Enter(const std::string& nodes) {
    EnterRoom(nodes);
    if (events.WaitFor("enter_ok")) return true;
    ADD_FAILURE() << user_id << " did not enter; heard: " << Join(events.Events());
    return false;
  }

  // Polls `done` on the engine thread until it holds; bounded in real time.
  bool WaitUntil(std::function<bool()> done, int timeout_ms = EventRecorder::kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      bool ok = false;
      Do([&] { ok = done(); });
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  ClientTestEnv* const env_;
  const std::string user_id;
  MrlJoinConfig config;
  EventRecorder events;
  ActionRecorder actions;
  ClientObserverRecorder observer{&events};
  rtc::scoped_refptr<MrlClient> client;

 private:
  rtc::scoped_refptr<MrlActionUtils> actions_utils_;
};

// The suite's environment and helpers for the service.
class ClientTestBase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    env_ = new ClientTestEnv();
    std::string error;
    if (!env_->Start(&error)) {
      start_error_ = error;
    }
  }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(start_error_.empty()) << start_error_;
    ASSERT_TRUE(service().Control("reset")["ok"].asBool());
  }
  void TearDown() override {
    Json::Value state = service().Control("room/state");
    for (const std::string& id : state["rooms"].getMemberNames()) {
      Json::Value body;
      body["room"] = id;
      service().Control("room/close", body);
    }
  }

  static ServiceProcess& service() { return env_->service(); }
  static std::string Url(const std::string& node) {
    return service().Url("ws", node, "/", "127.0.0.1");
  }
  static std::string Nodes(const std::string& node = "n1") {
    MrlProxyList list;
    MrlSignalNode n;
    n.location = node;
    n.url = Url(node);
    list.proxies.push_back(n);
    return list.ToJsonString();
  }
  static Json::Value Body(std::initializer_list<std::pair<const char*, Json::Value>> members) {
    Json::Value b(Json::objectValue);
    for (const auto& [k, v] : members) b[k] = v;
    return b;
  }
  static Json::Value Ctl(const std::string& cmd, const Json::Value& body = Json::Value(Json::objectValue)) {
    Json::Value reply = service().Control(cmd, body);
    EXPECT_TRUE(reply["ok"].asBool()) << cmd << ": " << JsonValueToString(reply);
    return reply;
  }
  // Requests of `method` the room nodes received.
  static std::vector<Json::Value> Sent(const std::string& method) {
    std::vector<Json::Value> out;
    for (const char* node : {"n1", "n2"}) {
      const Json::Value reply = Ctl("ws/messages", Body({{"server", node}, {"method", method}}));
      for (const Json::Value& m : reply["messages"]) out.push_back(m["json"]);
    }
    return out;
  }
  // Waits (bounded) for `count` requests of `method` on node `node`.
  static std::vector<Json::Value> WaitSent(const std::string& method, int count = 1,
                                           const std::string& node = "n1") {
    Json::Value body = Body({{"server", node}, {"method", method}, {"count", count},
                             {"timeout_ms", 10000}});
    Json::Value reply = Ctl("ws/wait", body);
    std::vector<Json::Value> out;
    for (const Json::Value& m : reply["items"]) out.push_back(m["json"]);
    return out;
  }
  static void Rule(const Json::Value& rule) { Ctl("ws/rule", rule); }

  static inline ClientTestEnv* env_ = nullptr;
  static inline std::string start_error_;
};

}  // namespace test
}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_TEST_CLIENT_TEST_BASE_H_
