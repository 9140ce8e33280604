// The engine entering and leaving rooms of the local service: the VT answer
// over HTTPS, the room node over WebSocket, all on loopback.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/peer_connection_interface.h"
#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/media_player/media_player_test_util.h"
#include "rtc_base/ref_counted_object.h"
#include "net/http/mrl_http_client.h"
#include "rtc_base/ssl_adapter.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "support/service_process.h"
#include "zelkcore_impl.h"
#include "zelkcore_test_util.h"

namespace zelk {
namespace {

using test::CurrentThreadName;
using test::ThreadLogSink;

constexpr int kWaitMs = 15000;

// Events as text, each with the thread it came on.
class Events {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(event);
    threads_.push_back(CurrentThreadName());
    changed_.notify_all();
  }
  // Waits until `count` events begin with `prefix`.
  bool WaitFor(const std::string& prefix, int count = 1, int timeout_ms = kWaitMs) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return CountLocked(prefix) >= count; });
  }
  int Count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mu_);
    return CountLocked(prefix);
  }
  std::vector<std::string> Threads() {
    std::lock_guard<std::mutex> lock(mu_);
    return threads_;
  }
  std::string All() {
    std::lock_guard<std::mutex> lock(mu_);
    std::string out;
    for (const std::string& e : events_) out += "[" + e + "] ";
    return out;
  }

 private:
  int CountLocked(const std::string& prefix) const {
    int n = 0;
    for (const std::string& e : events_) n += e.rfind(prefix, 0) == 0;
    return n;
  }
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<std::string> threads_;
};

class Callback : public ZELKCoreCallback, public ZELKCoreVTCallback {
 public:
  explicit Callback(Events* events) : e_(events) {}
  void OnStatistics(const ZELKCoreStatistics&) override {
    if (on_statistics) on_statistics();
  }
  std::function<void()> on_statistics;
  void OnUserVoiceVolume(const ZELKCoreVolumeInfo*, int32_t, int32_t) override {}
  void OnNetworkQuality(int32_t, const ZELKCoreCollectionQuality*) override {}
  void OnError(int32_t code, const char* message) override {
    e_->Add("error " + std::to_string(code) + " " + message);
  }
  void OnWarning(int32_t code, const char* message) override {
    e_->Add("warning " + std::to_string(code) + " " + message);
  }
  void OnEnterRoom(int32_t result) override {
    e_->Add(result >= 0 ? "entered" : "enter_failed " + std::to_string(result));
  }
  void OnExitRoom(int32_t reason) override { e_->Add("exit " + std::to_string(reason)); }
  void OnScreenCaptureStarted() override { e_->Add("screen_started"); }
  void OnSwitchRole(int32_t code, const char*) override {
    e_->Add("switch_role " + std::to_string(code));
  }
  void OnVTResult(ZELKCoreVTResultType type, const char*, int32_t code, const char*) override {
    e_->Add("vt " + std::to_string(type) + " " + std::to_string(code));
  }

 private:
  Events* const e_;
};

class ZELKCoreRoomTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new test::ServiceProcess();
    if (!service_->Start({"vt", "vt:backup", "room"})) start_error_ = service_->error();
    rtc::SSLAdapter::SetTrustedCaFileForTesting(service_->ca_path());
  }
  static void TearDownTestSuite() {
    MrlHttpClient::ReleaseHttpRequestThread();
    rtc::SSLAdapter::SetTrustedCaFileForTesting("");
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(start_error_.empty()) << start_error_;
    ASSERT_TRUE(service_->Control("reset")["ok"].asBool());
    Json::Value config;
    config["settings"]["sdk_quic_enabled"] = 0;
    config["settings"]["sdk_kcp_timeout"] = 5000;
    ASSERT_TRUE(service_->Control("vt/config", config)["ok"].asBool());
    engine_ = std::make_unique<ZELKCoreImpl>();
    const std::string vt = "https://localhost:" + std::to_string(service_->port("vt"));
    const std::string backup = "https://localhost:" + std::to_string(service_->port("backup"));
    ASSERT_EQ(engine_->CallExperimentalAPI(
                  ("{\"zelk.global.config\":{\"api_url\":\"" + vt + "\",\"api_url_backup\":\"" +
                   backup + "\",\"sdk_domain\":\"https://127.0.0.1:9/zelksdkreport\"}}")
                      .c_str()),
              0);
    engine_->SetCallback(&callback_);
    ZELKCoreGlobalConfig global;
    global.platform = ZELKCoreGlobalConfig::kPlatformLinux;
    global.version = "1.0";
    ASSERT_TRUE(engine_->Initialize(&global, options_.Make().get()));
    // ICE stays on loopback.
    engine_->engine_thread()->Invoke<void>(RTC_FROM_HERE, [] {
      webrtc::PeerConnectionFactoryInterface::Options options;
      options.network_allow_list = {"127.0.0.1"};
      ZcoreGlobalRtcResource::Instance(false)->pc_factory()->SetOptions(options);
    });
  }
  void TearDown() override {
    if (engine_) engine_->UnInitialize();
    engine_.reset();
  }

  bool RequestVT(const char* user) {
    const ZELKCoreVTParams ids = {"app1", "room", user, "sig"};
    if (engine_->RequestVT(&ids, &callback_) != 0) return false;
    return events_.WaitFor("vt 0");
  }
  // How many `method` requests the room service has had (after message
  // `since`), once there are `count` (or after 10 s).
  size_t WaitForRoomRequests(const char* method, int count, int since = 0) {
    Json::Value wait;
    wait["server"] = "room";
    wait["method"] = method;
    wait["count"] = count;
    wait["since"] = since;
    wait["timeout_ms"] = 10000;
    return service_->Control("ws/wait", wait)["items"].size();
  }
  // The number of the last message the room service has had, 0 for none.
  int LastRoomMessage() {
    Json::Value body;
    body["server"] = "room";
    const Json::Value messages = service_->Control("ws/messages", body)["messages"];
    return messages.empty() ? 0 : messages[messages.size() - 1]["seq"].asInt();
  }
  bool HasCameraStream() {
    return engine_->engine_thread()->Invoke<bool>(RTC_FROM_HERE, [&] {
      return engine_->room_client_for_testing()->GetLocalStream(0) != nullptr;
    });
  }
  // The engine's players, told to `observer`, player 1 shown in `view`; null if
  // any of it is refused.
  ZELKCoreMediaPlayerManager* PlayersShowingIn(ZELKCoreMediaPlayerObserver* observer,
                                               ZELKCoreVideoSink* view) {
    ZELKCoreMediaPlayerManager* players = engine_->GetMediaPlayerManager();
    if (!players || players->SetObserver(observer) != 0 || players->SetVideoView(1, view) != 0)
      return nullptr;
    return players;
  }
  // Player 1 on the test file, looping, published in the camera's place.
  static ZELKCoreMediaPlayerSource PublishedTestFile() {
    ZELKCoreMediaPlayerSource source;
    source.playerId = 1;
    source.path = test::MediaPath("av.mp4");
    source.loopCount = -1;
    source.publish = true;
    return source;
  }
  int32_t Enter(const char* user, const char* trial = "") {
    ZELKCoreRoomParams params;
    params.appId = "app1";
    params.roomId = "room";
    params.userId = user;
    params.fieldTrial = trial;
    return engine_->EnterRoom(&params);
  }

  static test::ServiceProcess* service_;
  static std::string start_error_;
  test::MediaOptionMaker options_;
  Events events_;
  Callback callback_{&events_};
  std::unique_ptr<ZELKCoreImpl> engine_;
};

test::ServiceProcess* ZELKCoreRoomTest::service_ = nullptr;
std::string ZELKCoreRoomTest::start_error_;

TEST_F(ZELKCoreRoomTest, EnterRefusals) {
  const struct {
    const char* app;
    const char* room;
    const char* user;
    int32_t result;
    const char* event;
  } kCases[] = {
      {"", "room", "alice", -2, "error -3301 appid is empty"},
      {"app1", "", "alice", -3, "error -3301 roomid is empty"},
      {"app1", "room", "", -4, "error -3301 userid is empty"},
      {"app1", "room", "alice", -5, "error -3301 can't find vt result"},
  };
  for (const auto& c : kCases) {
    ZELKCoreRoomParams params;
    params.appId = c.app;
    params.roomId = c.room;
    params.userId = c.user;
    EXPECT_EQ(engine_->EnterRoom(&params), c.result) << c.event;
    EXPECT_TRUE(events_.WaitFor(c.event)) << events_.All();
  }
  // A token of another kind is kept but does not enter.
  Json::Value config;
  config["m"] = 1;
  ASSERT_TRUE(service_->Control("vt/config", config)["ok"].asBool());
  ASSERT_TRUE(RequestVT("alice"));
  EXPECT_EQ(Enter("alice"), -6);
}

TEST_F(ZELKCoreRoomTest, EntersLeavesAndHearsTheExitOnce) {
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice", "Zelk-Mine/Enabled/"), 0);
  ASSERT_TRUE(events_.WaitFor("entered")) << events_.All();
  // The same room again is refused with a warning.
  ASSERT_TRUE(RequestVT("alice"));
  EXPECT_EQ(Enter("alice"), 1);
  EXPECT_TRUE(events_.WaitFor("warning 6002 repeat enter room"));
  EXPECT_EQ(engine_->SwitchRole(21), 0);
  EXPECT_TRUE(events_.WaitFor("switch_role 0"));

  engine_->ExitRoom();
  EXPECT_TRUE(events_.WaitFor("exit 0")) << events_.All();
  engine_->UnInitialize();
  // The client's own exit notification was the one; UnInitialize adds none.
  engine_->notify_thread()->Invoke<void>(RTC_FROM_HERE, [] {});
  EXPECT_EQ(events_.Count("exit"), 1) << events_.All();
  for (const std::string& thread : events_.Threads()) EXPECT_EQ(thread, "zelkcore_notify_thread");
}

// The destroyed room client cannot tell its exit: UnInitialize stands in for
// it, once, although it drops every other event still queued.
TEST_F(ZELKCoreRoomTest, UnInitializeInARoomTellsTheExitOnce) {
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  ASSERT_TRUE(events_.WaitFor("entered")) << events_.All();
  engine_->UnInitialize();
  EXPECT_TRUE(events_.WaitFor("exit 0")) << events_.All();
  engine_->notify_thread()->Invoke<void>(RTC_FROM_HERE, [] {});
  EXPECT_EQ(events_.Count("exit"), 1) << events_.All();
}

TEST_F(ZELKCoreRoomTest, RoomTrialsAndServiceTrialsAreInstalled) {
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice", "Zelk-Mine/Enabled/"), 0);
  std::string app, service;
  engine_->engine_thread()->Invoke<void>(RTC_FROM_HERE, [&] {
    app = ZcoreGlobalRtcResource::Instance(false)->application_field_trials();
    service = ZcoreGlobalRtcResource::Instance(false)->field_trials();
  });
  EXPECT_EQ(app, "Zelk-Mine/Enabled/");
  EXPECT_NE(service.find("Zelk-FECVersion/version:1.0/"), std::string::npos) << service;
  EXPECT_EQ(service.find("Zelk-Mine"), std::string::npos);
}

// The FEC version is free text from the service: one holding "/" would
// switch other trials (here FlexFEC) itself.
TEST_F(ZELKCoreRoomTest, HostileFecVersionStaysOutOfTheTrials) {
  Json::Value config;
  config["settings"]["sdk_quic_enabled"] = 0;
  config["settings"]["sdk_fec_version"] = "1.0/WebRTC-FlexFEC-03/Disabled";
  ASSERT_TRUE(service_->Control("vt/config", config)["ok"].asBool());
  ThreadLogSink log;
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  std::string service;
  engine_->engine_thread()->Invoke<void>(
      RTC_FROM_HERE, [&] { service = ZcoreGlobalRtcResource::Instance(false)->field_trials(); });
  EXPECT_EQ(service.find("WebRTC-FlexFEC-03/Disabled"), std::string::npos) << service;
  EXPECT_EQ(service.find("Zelk-FECVersion"), std::string::npos) << service;
  EXPECT_NE(service.find("WebRTC-FlexFEC-03/Enabled/"), std::string::npos);
  EXPECT_EQ(log.Count("service value of Zelk-FECVersion holds '/'"), 1);
}

TEST_F(ZELKCoreRoomTest, SettingsMadeBeforeTheRoomReachItsClientOnce) {
  const ZELKCoreVideoEncParam params = {0, 800, 1280, 720, 24, 0};
  engine_->SetVideoEncoderParam(&params);
  engine_->MuteRemoteAudio("bob", true);
  engine_->MuteAllRemoteVideoStreams(true);
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  VideoEncParam big;
  bool pending_left = true;
  engine_->engine_thread()->Invoke<void>(RTC_FROM_HERE, [&] {
    big = engine_->room_client_for_testing()->big_enc_param();
    const PendingRoomSettings& p = engine_->pending_for_testing();
    pending_left = p.video_enc_param || p.mute_all_remote_video || !p.remote_audio_mutes.empty();
  });
  EXPECT_EQ(big.width, 1280);
  EXPECT_EQ(big.fps, 24);
  EXPECT_EQ(big.bitrate_kbps, 800);
  EXPECT_FALSE(pending_left);

  // After the room the next one starts from the defaults.
  engine_->ExitRoom();
  ASSERT_TRUE(events_.WaitFor("exit 0"));
  ZELKCoreVideoEncParam next;
  engine_->engine_thread()->Invoke<void>(
      RTC_FROM_HERE, [&] { next = *engine_->pending_for_testing().video_enc_param; });
  EXPECT_EQ(next.videoWidth, 640);
  EXPECT_EQ(next.videoHeight, 360);
  EXPECT_EQ(next.videoFps, 15);
  EXPECT_EQ(next.videoBitrate, 400);
}

// A test-pattern camera on a capture thread of its own, stopped when it goes.
class TestCamera {
 public:
  TestCamera(int width, int height, int fps)
      : capturer_(new rtc::RefCountedObject<cricket::TestPatternCapturer>(width, height)) {
    thread_->Start();
    capturer_->Start(thread_.get(), fps);
  }
  ~TestCamera() { Stop(); }
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    capturer_->Stop();
    thread_->Stop();
  }
  cricket::TestPatternCapturer* get() { return capturer_.get(); }

 private:
  std::unique_ptr<rtc::Thread> thread_ = rtc::Thread::Create();
  rtc::scoped_refptr<cricket::TestPatternCapturer> capturer_;
  bool stopped_ = false;
};

class CountingSink : public ZELKCoreVideoSink {
 public:
  void OnFrame(const webrtc::VideoFrame&) override { ++frames; }
  std::atomic<int> frames{0};
};

class QuietPlayerObserver : public ZELKCoreMediaPlayerObserver {
 public:
  void OnPlayerStateChanged(int32_t, int32_t, int32_t, const char*) override {}
  void OnPlayProgress(int32_t, int64_t, int64_t) override {}
  void OnPlayBufferUpdated(int32_t, int64_t) override {}
  void OnPlayerEvent(int32_t, int32_t, int64_t, const char*) override {}
  void OnPlayerMediaStats(int32_t, const ZELKCoreMediaPlayerStats&) override {}
  void OnStreamInfo(int32_t, const ZELKCoreMediaPlayerStreamInfo&) override {}
};

// A camera previewed before the room keeps its render under the preview's
// key once the room publishes it. A publishing player that replaces the
// camera must take that render off the stream before it goes: otherwise the
// player's frames reach a freed render.
TEST_F(ZELKCoreRoomTest, PlayerReplacesACameraPreviewedBeforeTheRoom) {
  TestCamera camera(320, 180, 15);
  CountingSink preview, played;
  ASSERT_EQ(engine_->StartLocalPreview(camera.get(), &preview), 0);
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  ASSERT_TRUE(events_.WaitFor("entered")) << events_.All();
  ASSERT_TRUE(test::WaitFor([&] { return preview.frames >= 3; }, 10000));

  QuietPlayerObserver observer;
  ZELKCoreMediaPlayerManager* players = PlayersShowingIn(&observer, &played);
  ASSERT_NE(players, nullptr);
  ASSERT_EQ(players->Open(PublishedTestFile()), 0);
  // The player's frames go through the stream's sinks.
  EXPECT_TRUE(test::WaitFor([&] { return played.frames >= 15; }, 10000));
  players->Stop(1);
  players->SetObserver(nullptr);
  camera.Stop();
  engine_->ExitRoom();
  EXPECT_TRUE(events_.WaitFor("exit 0")) << events_.All();
}

// A publishing player with encode values sends its frames at that size:
// the stream's sinks see them so, not at the source's default.
TEST_F(ZELKCoreRoomTest, PlayerPublishesAtItsEncodeSize) {
  class SizeSink : public ZELKCoreVideoSink {
   public:
    void OnFrame(const webrtc::VideoFrame& frame) override {
      width = frame.width();
      height = frame.height();
      ++frames;
    }
    std::atomic<int> frames{0}, width{0}, height{0};
  };
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  ASSERT_TRUE(events_.WaitFor("entered")) << events_.All();
  QuietPlayerObserver observer;
  SizeSink played;
  ZELKCoreMediaPlayerManager* players = PlayersShowingIn(&observer, &played);
  ASSERT_NE(players, nullptr);
  ZELKCoreMediaPlayerSource source = PublishedTestFile();
  source.videoEncodeWidth = 320;
  source.videoEncodeHeight = 180;
  source.videoEncodeFps = 15;
  source.videoEncodeBitrate = 300;
  ASSERT_EQ(players->Open(source), 0);
  EXPECT_TRUE(test::WaitFor([&] { return played.frames >= 5; }, 10000));
  EXPECT_EQ(played.width.load(), 320);
  EXPECT_EQ(played.height.load(), 180);
  players->Stop(1);
  players->SetObserver(nullptr);
  engine_->ExitRoom();
  EXPECT_TRUE(events_.WaitFor("exit 0")) << events_.All();
}

// The camera previewed before the room goes to the room's own client once
// the room is entered, and is published by un-muting it.
TEST_F(ZELKCoreRoomTest, PreviewBeforeTheRoomIsPublishedOnEntering) {
  TestCamera camera(320, 180, 30);
  CountingSink view;
  ASSERT_EQ(engine_->StartLocalPreview(camera.get(), &view), 0);
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  ASSERT_TRUE(events_.WaitFor("entered")) << events_.All();
  EXPECT_EQ(engine_->MuteLocalVideo(0, false), 0);
  EXPECT_EQ(WaitForRoomRequests("publishStream", 1), 1u);
  EXPECT_TRUE(HasCameraStream());
  EXPECT_FALSE(engine_->engine_thread()->Invoke<bool>(
      RTC_FROM_HERE, [&] { return engine_->pending_for_testing().preview.has_value(); }));
  // The view hangs on the room's stream now; its frames come through the
  // render's worker, so give them a moment.
  EXPECT_TRUE(test::WaitFor([&] { return view.frames.load() > 0; }, 5000));
  engine_->UnInitialize();
}

// The ways a room ends without the application leaving it, each with what
// the application hears of it. The camera and the screen stream go with the
// room: a new preview and a new screen share must start again and reach the
// next room, not be refused as already running (which left the next room's
// camera stream without a source, and the room without the share).
enum class RoomEnd { kRecoveryRefused, kEvicted, kLoggedInElsewhere, kClosed, kJoinRefused };

struct LostRoom {
  const char* name;
  RoomEnd end;
  const char* told;  // what the application hears, once
  int exits;         // how many OnExitRoom that makes
};

void PrintTo(const LostRoom& c, std::ostream* os) { *os << c.name; }

class ZELKCoreLostRoomTest : public ZELKCoreRoomTest,
                             public ::testing::WithParamInterface<LostRoom> {
 protected:
  bool Control(const char* command, Json::Value body) {
    body["server"] = "room";
    return service_->Control(command, body)["ok"].asBool();
  }
  // Ends the entered room the way the service does it.
  bool EndRoom(RoomEnd end) {
    const char* kRoom = "room@app1";
    Json::Value body;
    switch (end) {
      case RoomEnd::kRecoveryRefused: {
        Json::Value rule;
        rule["method"] = "syncRoom";
        rule["error"]["code"] = 500;
        rule["error"]["message"] = "gone";
        body["how"] = "reset";
        return Control("ws/rule", rule) && Control("ws/drop", body);
      }
      case RoomEnd::kEvicted:
        body["room"] = kRoom;
        body["user"] = "alice";
        return Control("room/evict", body);
      case RoomEnd::kLoggedInElsewhere:
        // What the service tells the old link when the same user joins
        // from another one.
        body["room"] = kRoom;
        body["user"] = "alice";
        body["method"] = "userRejoined";
        body["params"]["userId"] = "alice";
        body["params"]["info"] = Json::Value(Json::objectValue);
        return Control("room/push", body);
      case RoomEnd::kClosed:
        body["room"] = kRoom;
        return Control("room/close", body);
      case RoomEnd::kJoinRefused:
        return true;  // the join's answer was scripted before entering
    }
    return false;
  }
};

TEST_P(ZELKCoreLostRoomTest, PreviewAndScreenShareStartAgainForTheNextRoom) {
  const LostRoom& c = GetParam();
  TestCamera camera(320, 180, 30), screen(320, 180, 15);
  CountingSink view;
  const bool shares_screen = c.end != RoomEnd::kJoinRefused;
  if (c.end == RoomEnd::kJoinRefused) {
    // The preview starts on the room's client while its join is under way.
    Json::Value rule;
    rule["method"] = "joinRoom";
    rule["times"] = 1;
    rule["delay_ms"] = 500;
    rule["error"]["code"] = 500;
    rule["error"]["message"] = "refused";
    ASSERT_TRUE(Control("ws/rule", rule));
    ASSERT_TRUE(RequestVT("alice"));
    ASSERT_EQ(Enter("alice"), 0);
    ASSERT_EQ(engine_->StartLocalPreview(camera.get(), &view), 0);
    EXPECT_TRUE(HasCameraStream());
  } else {
    ASSERT_EQ(engine_->StartLocalPreview(camera.get(), &view), 0);
    ASSERT_TRUE(RequestVT("alice"));
    ASSERT_EQ(Enter("alice"), 0);
    ASSERT_TRUE(events_.WaitFor("entered")) << events_.All();
    EXPECT_EQ(engine_->MuteLocalVideo(0, false), 0);
    ASSERT_GE(WaitForRoomRequests("publishStream", 1), 1u);
    engine_->StartScreenCapture(kZELKCoreVideoStreamSub, nullptr, screen.get(), nullptr);
    ASSERT_TRUE(events_.WaitFor("screen_started")) << events_.All();
  }
  ASSERT_TRUE(EndRoom(c.end));
  ASSERT_TRUE(events_.WaitFor(c.told)) << events_.All();
  engine_->engine_thread()->Invoke<void>(RTC_FROM_HERE, [] {});
  engine_->notify_thread()->Invoke<void>(RTC_FROM_HERE, [] {});
  EXPECT_EQ(events_.Count(c.told), 1) << events_.All();
  EXPECT_EQ(events_.Count("exit"), c.exits) << events_.All();

  const int since = LastRoomMessage();
  EXPECT_EQ(engine_->StartLocalPreview(camera.get(), &view), 0);
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  ASSERT_TRUE(events_.WaitFor("entered", c.end == RoomEnd::kJoinRefused ? 1 : 2))
      << events_.All();
  EXPECT_EQ(engine_->MuteLocalVideo(0, false), 0);
  ASSERT_GE(WaitForRoomRequests("publishStream", 1, since), 1u);
  // The new room's camera stream is fed and the view shows it again.
  const int before = view.frames.load();
  EXPECT_TRUE(HasCameraStream());
  EXPECT_TRUE(test::WaitFor([&] { return view.frames.load() >= before + 5; }, 2000))
      << "the view froze with the lost room";
  if (shares_screen) {
    engine_->StartScreenCapture(kZELKCoreVideoStreamSub, nullptr, screen.get(), nullptr);
    EXPECT_TRUE(events_.WaitFor("screen_started", 2)) << events_.All();
    // The share is the new room's own stream.
    EXPECT_TRUE(engine_->engine_thread()->Invoke<bool>(RTC_FROM_HERE, [&] {
      return engine_->room_client_for_testing()->GetLocalStream(1) != nullptr;
    }));
  }
  engine_->UnInitialize();
}

// A publishing player in the camera's place outlives its room's stream:
// once the application stops it, the place is free and the next room's
// microphone is its own again rather than held back for that player.
class ZELKCoreLostRoomPlayerTest : public ZELKCoreLostRoomTest {};

TEST_P(ZELKCoreLostRoomPlayerTest, APlayerStoppedAfterItsRoomEndedFreesTheMicrophone) {
  const LostRoom& c = GetParam();
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  ASSERT_TRUE(events_.WaitFor("entered")) << events_.All();
  QuietPlayerObserver observer;
  CountingSink played;
  ZELKCoreMediaPlayerManager* players = PlayersShowingIn(&observer, &played);
  ASSERT_NE(players, nullptr);
  ASSERT_EQ(players->Open(PublishedTestFile()), 0);
  ASSERT_TRUE(test::WaitFor([&] { return played.frames >= 5; }, 10000));
  ASSERT_TRUE(HasCameraStream());

  ASSERT_TRUE(EndRoom(c.end));
  ASSERT_TRUE(events_.WaitFor(c.told)) << events_.All();
  players->Stop(1);
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  ASSERT_TRUE(events_.WaitFor("entered", 2)) << events_.All();
  engine_->StartLocalAudio(0);
  EXPECT_TRUE(HasCameraStream()) << "the microphone was held back for the lost room's player";
  players->SetObserver(nullptr);
  engine_->UnInitialize();
}

constexpr LostRoom kRecoveryRefused{"RecoveryRefused", RoomEnd::kRecoveryRefused, "error -3302", 0};
constexpr LostRoom kEvicted{"Evicted", RoomEnd::kEvicted, "exit 1", 1};
constexpr LostRoom kLoggedInElsewhere{"LoggedInElsewhere", RoomEnd::kLoggedInElsewhere, "exit 1",
                                      1};
constexpr LostRoom kClosed{"Closed", RoomEnd::kClosed, "exit 2", 1};
constexpr LostRoom kJoinRefused{"JoinRefused", RoomEnd::kJoinRefused, "enter_failed -3301", 0};
std::string LostRoomName(const ::testing::TestParamInfo<LostRoom>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(EndedByTheService, ZELKCoreLostRoomTest,
                         ::testing::Values(kRecoveryRefused, kEvicted, kLoggedInElsewhere, kClosed,
                                           kJoinRefused),
                         LostRoomName);
// A player takes the camera's place in an entered room.
INSTANTIATE_TEST_SUITE_P(EndedByTheService, ZELKCoreLostRoomPlayerTest,
                         ::testing::Values(kRecoveryRefused, kEvicted, kLoggedInElsewhere, kClosed),
                         LostRoomName);

// A preview started before the room waits for one without a stream of the
// room's: a refused join leaves it running, and the next room publishes it.
TEST_F(ZELKCoreRoomTest, APreviewWaitingForARoomOutlivesARefusedJoin) {
  TestCamera camera(320, 180, 30);
  CountingSink view;
  ASSERT_EQ(engine_->StartLocalPreview(camera.get(), &view), 0);
  Json::Value rule;
  rule["server"] = "room";
  rule["method"] = "joinRoom";
  rule["times"] = 1;
  rule["error"]["code"] = 500;
  rule["error"]["message"] = "refused";
  ASSERT_TRUE(service_->Control("ws/rule", rule)["ok"].asBool());
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  ASSERT_TRUE(events_.WaitFor("enter_failed -3301")) << events_.All();
  engine_->engine_thread()->Invoke<void>(RTC_FROM_HERE, [] {});
  EXPECT_EQ(engine_->StartLocalPreview(camera.get(), &view), -3);

  ASSERT_EQ(Enter("alice"), 0);
  ASSERT_TRUE(events_.WaitFor("entered")) << events_.All();
  EXPECT_EQ(engine_->MuteLocalVideo(0, false), 0);
  EXPECT_EQ(WaitForRoomRequests("publishStream", 1), 1u);
  EXPECT_TRUE(HasCameraStream());
  engine_->UnInitialize();
}

// The same room entered again while the old one is still being left: the
// old room's exit, arriving later, leaves the new room's preview running.
TEST_F(ZELKCoreRoomTest, TheLeftRoomsLateExitLeavesTheNewPreview) {
  TestCamera camera(320, 180, 30);
  CountingSink view;
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  ASSERT_TRUE(events_.WaitFor("entered")) << events_.All();
  Json::Value rule;
  rule["server"] = "room";
  rule["method"] = "leaveRoom";
  rule["times"] = 1;
  rule["no_answer"] = true;
  ASSERT_TRUE(service_->Control("ws/rule", rule)["ok"].asBool());
  // The unanswered leave ends by its own time-out, a second on.
  engine_->ExitRoom();
  const ZELKCoreVTParams ids = {"app1", "room", "alice", "sig"};
  ASSERT_EQ(engine_->RequestVT(&ids, &callback_), 0);
  ASSERT_TRUE(events_.WaitFor("vt 0", 2)) << events_.All();
  ASSERT_EQ(Enter("alice"), 0);
  ASSERT_EQ(engine_->StartLocalPreview(camera.get(), &view), 0);
  ASSERT_TRUE(events_.WaitFor("exit 0")) << events_.All();
  engine_->engine_thread()->Invoke<void>(RTC_FROM_HERE, [] {});
  EXPECT_EQ(events_.Count("exit"), 1) << events_.All();
  ThreadLogSink log;
  engine_->StopLocalPreview();
  EXPECT_EQ(log.Count("already local preview stoped"), 0);
  engine_->UnInitialize();
}

// A VT request whose answer is late holds up nothing: neither a newer
// request nor leaving waits for it.
TEST_F(ZELKCoreRoomTest, ALateVtAnswerHoldsUpNothing) {
  Json::Value rule;
  rule["delay_ms"] = 5000;
  rule["times"] = 1;
  ASSERT_TRUE(service_->Control("vt/answer", rule)["ok"].asBool());
  const ZELKCoreVTParams first = {"app1", "room", "alice", "sig"};
  ASSERT_EQ(engine_->RequestVT(&first, &callback_), 0);
  Json::Value wait;
  wait["count"] = 1;
  wait["timeout_ms"] = 5000;
  ASSERT_TRUE(service_->Control("vt/wait", wait)["ok"].asBool());  // the request is in

  const ZELKCoreVTParams second = {"app1", "room", "bob", "sig"};
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(engine_->RequestVT(&second, &callback_), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  t0 = std::chrono::steady_clock::now();
  engine_->ExitRoom();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
}

// The statistics come on a report thread, and their callback may call in;
// SetCallback meanwhile waits for the delivery under way. The call in is
// let go (refused) rather than both waiting for each other.
TEST_F(ZELKCoreRoomTest, SetCallbackWhileTheStatisticsCallbackCallsIn) {
  std::mutex mu;
  std::condition_variable cv;
  bool in_statistics = false, go = false, done = false;
  callback_.on_statistics = [&] {
    std::unique_lock<std::mutex> lock(mu);
    if (done) return;
    in_statistics = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return go; });
    lock.unlock();
    engine_->GetAudioCaptureVolume();
    lock.lock();
    done = true;
    cv.notify_all();
  };
  ASSERT_TRUE(RequestVT("alice"));
  ASSERT_EQ(Enter("alice"), 0);
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return in_statistics; }));
  }
  ThreadLogSink log;
  Callback other(&events_);
  auto set = std::async(std::launch::async, [&] { engine_->SetCallback(&other); });
  // Once SetCallback is under way on the engine thread, the delivery calls in.
  EXPECT_EQ(log.ThreadOf("call SetCallback[", 0, 5000), "zelkcore_thread");
  {
    std::lock_guard<std::mutex> lock(mu);
    go = true;
    cv.notify_all();
  }
  EXPECT_EQ(set.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "SetCallback and the statistics callback wait for each other";
  {
    std::unique_lock<std::mutex> lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
  }
  // No delivery outlives the locals above, nor an exit told to `other`.
  engine_->SetCallback(&callback_);
  engine_->UnInitialize();
  callback_.on_statistics = nullptr;
}

}  // namespace
}  // namespace zelk
