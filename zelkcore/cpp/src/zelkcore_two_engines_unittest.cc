// Two whole engines in one room of the local service, the other one in a
// child process (one engine per process): VT over HTTPS, the room node
// over KCP (WebSocket beside it), media through the service's media
// server, all on loopback. What the other publishes reaches this engine's view.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/peer_connection_interface.h"
#include "gtest/gtest.h"
#include "net/http/mrl_http_client.h"
#include "rtc_base/ssl_adapter.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "support/child_process.h"
#include "support/service_process.h"
#include "zelkcore_impl.h"
#include "zelkcore_test_util.h"

namespace zelk {
namespace {

using test::CurrentThreadName;

constexpr int kWaitMs = 20000;

class Recorder : public ZELKCoreCallback, public ZELKCoreVTCallback {
 public:
  void OnStatistics(const ZELKCoreStatistics&) override {}
  void OnUserVoiceVolume(const ZELKCoreVolumeInfo*, int32_t, int32_t) override {}
  void OnNetworkQuality(int32_t, const ZELKCoreCollectionQuality*) override {}
  void OnEnterRoom(int32_t result) override { Add(result >= 0 ? "entered" : "enter_failed"); }
  void OnRemoteUserEnterRoom(const char* u) override { Add("remote_enter " + std::string(u)); }
  void OnRemoteUserLeaveRoom(const char* u, int32_t) override {
    Add("remote_leave " + std::string(u));
  }
  void OnUserVideoAvailable(const char* u, bool a) override {
    Add("video " + std::string(u) + " " + std::to_string(a));
  }
  void OnFirstVideoFrameDecoded(const char* u, int32_t, int32_t w, int32_t h) override {
    Add("first_video " + std::string(u) + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  void OnVTResult(ZELKCoreVTResultType type, const char*, int32_t, const char*) override {
    Add("vt " + std::to_string(type));
  }
  // Waits until `count` events begin with `prefix`.
  bool WaitFor(const std::string& prefix, int count = 1, int ms = kWaitMs) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      int n = 0;
      for (const std::string& e : events_) n += e.rfind(prefix, 0) == 0;
      return n >= count;
    });
  }
  std::string Find(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mu_);
    for (const std::string& e : events_) {
      if (e.rfind(prefix, 0) == 0) return e;
    }
    return "";
  }
  bool AllOnNotifyThread() {
    std::lock_guard<std::mutex> lock(mu_);
    return on_notify_;
  }

 private:
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(e);
    on_notify_ = on_notify_ && CurrentThreadName() == "zelkcore_notify_thread";
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
  bool on_notify_ = true;
};

class CountingView : public ZELKCoreVideoSink {
 public:
  void OnFrame(const webrtc::VideoFrame& frame) override {
    width = frame.width();
    ++frames;
  }
  std::atomic<int> frames{0};
  std::atomic<int> width{0};
};

class RawFrames : public ZELKCoreVideoRenderCallback {
 public:
  void OnRenderVideoFrame(const char*, int32_t, const ZELKCoreVideoFrame& frame) override {
    if (frame.length == frame.width * frame.height * 4) ++frames;
  }
  std::atomic<int> frames{0};
};

TEST(ZELKCoreTwoEnginesTest, WhatOneEnginePublishesTheOtherSees) {
  test::ServiceProcess service;
  // The room node answers over WebSocket and KCP; the engines try KCP first.
  ASSERT_TRUE(service.Start({"vt", "vt:backup", "room", "room-kcp", "media"})) << service.error();
  Json::Value config;
  config["settings"]["sdk_quic_enabled"] = 1;
  config["settings"]["sdk_kcp_timeout"] = 5000;
  ASSERT_TRUE(service.Control("vt/config", config)["ok"].asBool());
  ASSERT_TRUE(rtc::SSLAdapter::SetTrustedCaFileForTesting(service.ca_path()));
  const std::string vt = "https://localhost:" + std::to_string(service.port("vt"));
  const std::string backup = "https://localhost:" + std::to_string(service.port("backup"));

  Recorder recorder;
  CountingView view;
  RawFrames raw;
  test::MediaOptionMaker options;
  auto engine = std::make_unique<ZELKCoreImpl>();
  ASSERT_EQ(engine->CallExperimentalAPI(
                ("{\"zelk.global.config\":{\"api_url\":\"" + vt + "\",\"api_url_backup\":\"" +
                 backup + "\",\"sdk_domain\":\"https://127.0.0.1:9/zelksdkreport\"}}")
                    .c_str()),
            0);
  engine->SetCallback(&recorder);
  ZELKCoreGlobalConfig global;
  ASSERT_TRUE(engine->Initialize(&global, options.Make().get()));
  engine->engine_thread()->Invoke<void>(RTC_FROM_HERE, [] {
    webrtc::PeerConnectionFactoryInterface::Options pc;
    pc.network_allow_list = {"127.0.0.1"};
    ZcoreGlobalRtcResource::Instance(false)->pc_factory()->SetOptions(pc);
  });
  const ZELKCoreVTParams ids = {"app1", "room", "bob", "sig"};
  ASSERT_EQ(engine->RequestVT(&ids, &recorder), 0);
  ASSERT_TRUE(recorder.WaitFor("vt 0"));
  ZELKCoreRoomParams room;
  room.appId = "app1";
  room.roomId = "room";
  room.userId = "bob";
  ASSERT_EQ(engine->EnterRoom(&room), 0);
  ASSERT_TRUE(recorder.WaitFor("entered"));
  ASSERT_EQ(engine->SetRemoteVideoRenderCallback("alice", 5, 1, &raw), 0);

  test::ChildProcess alice;
  ASSERT_TRUE(alice.Start({ZELK_PEER_ENGINE, vt, backup, service.ca_path(), "alice"}))
      << alice.error();
  std::string line;
  ASSERT_TRUE(alice.ReadLine(&line, kWaitMs));
  ASSERT_EQ(line, "entered");
  EXPECT_TRUE(recorder.WaitFor("remote_enter alice"));
  // Both came in through the KCP node.
  int on_kcp = 0;
  const Json::Value rooms = service.Control("room/state")["rooms"];
  for (const std::string& id : rooms.getMemberNames()) {
    for (const Json::Value& user : rooms[id]["users"]) on_kcp += user["node"] == "room-kcp";
  }
  EXPECT_EQ(on_kcp, 2) << service.Control("room/state").toStyledString();
  EXPECT_TRUE(recorder.WaitFor("video alice 1"));
  EXPECT_EQ(engine->StartRemoteView("alice", 0, &view), 0);
  EXPECT_TRUE(recorder.WaitFor("first_video alice"));
  for (int i = 0; i < kWaitMs && (view.frames.load() < 10 || raw.frames.load() < 10); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(view.frames.load(), 10);
  EXPECT_GE(raw.frames.load(), 10);
  EXPECT_EQ(view.width.load(), 640);

  // Alice's mute is seen here, and her un-mute.
  ASSERT_TRUE(alice.WriteLine("mute"));
  EXPECT_TRUE(recorder.WaitFor("video alice 0"));
  ASSERT_TRUE(alice.WriteLine("unmute"));
  EXPECT_TRUE(recorder.WaitFor("video alice 1", 2));
  // A custom command reaches her as sent (ids clamped to 1..10).
  EXPECT_TRUE(engine->SendCustomCmdMsg(3, "hi", 2, false, false));
  EXPECT_TRUE(engine->SendCustomCmdMsg(25, "max", 3, false, false));
  ASSERT_TRUE(alice.ReadLine(&line, kWaitMs));
  EXPECT_EQ(line, "cmd bob 3 hi");
  ASSERT_TRUE(alice.ReadLine(&line, kWaitMs));
  EXPECT_EQ(line, "cmd bob 10 max");

  alice.CloseStdin();  // alice leaves
  EXPECT_TRUE(recorder.WaitFor("remote_leave alice"));
  EXPECT_TRUE(alice.Stop(10000));
  EXPECT_TRUE(recorder.AllOnNotifyThread());

  engine->ExitRoom();
  engine->UnInitialize();
  engine.reset();
  MrlHttpClient::ReleaseHttpRequestThread();
  rtc::SSLAdapter::SetTrustedCaFileForTesting("");
}

}  // namespace
}  // namespace zelk
