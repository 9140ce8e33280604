// Two whole engines in one room of the local service, the other one in a
// child process (one engine per process): VT over HTTPS, the room node
// over KCP (WebSocket beside it), media through the service's media
// server, all on loopback. What the other publishes reaches this engine's
// view and its playout; what this engine set before a room reaches the other.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "api/peer_connection_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/audio_device/audio_capturer_renderer.h"
#include "modules/audio_device/audio_device_impl.h"
#include "modules/audio_effecter/test/audio_test_files.h"
#include "net/http/mrl_http_client.h"
#include "rtc_base/ref_counted_object.h"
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
constexpr int kRate = 48000;
constexpr int kPeerToneHz = 440;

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
  void OnUserSubStreamAvailable(const char* u, bool a) override {
    Add("sub " + std::string(u) + " " + std::to_string(a));
  }
  void OnFirstVideoFrameDecoded(const char* u, int32_t type, int32_t w, int32_t h) override {
    Add("first_video " + std::string(u) + " " + std::to_string(type) + " " + std::to_string(w) +
        "x" + std::to_string(h));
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
  // The last event beginning with `prefix`, or "".
  std::string Find(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) return *it;
    }
    return "";
  }
  int Count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mu_);
    int n = 0;
    for (const std::string& e : events_) n += e.rfind(prefix, 0) == 0;
    return n;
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
    rtc::scoped_refptr<webrtc::I420BufferInterface> i420 = frame.video_frame_buffer()->ToI420();
    int64_t sum = 0;
    for (int y = 0; y < i420->height(); ++y) {
      for (int x = 0; x < i420->width(); ++x) sum += i420->DataY()[y * i420->StrideY() + x];
    }
    luma = static_cast<int>(sum / (i420->width() * i420->height()));
    ++frames;
  }
  // Waits for frames to come and the last one to be black or not.
  bool WaitBlack(bool black) {
    return WaitLuma([black](int luma) { return (luma < 20) == black; });
  }
  // Waits for frames to come and the last one's mean luma to pass `ok`.
  template <typename F>
  bool WaitLuma(F ok) {
    const int want = frames.load() + 3;
    for (int i = 0; i < kWaitMs; ++i) {
      if (frames.load() >= want && ok(luma.load())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Waits for `n` more frames than now.
  bool WaitMore(int n, int ms = kWaitMs) {
    const int want = frames.load() + n;
    for (int i = 0; i < ms && frames.load() < want; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return frames.load() >= want;
  }
  std::atomic<int> frames{0};
  std::atomic<int> width{0};
  std::atomic<int> luma{-1};
};

class RawFrames : public ZELKCoreVideoRenderCallback {
 public:
  void OnRenderVideoFrame(const char*, int32_t, const ZELKCoreVideoFrame& frame) override {
    if (frame.length == frame.width * frame.height * 4) ++frames;
  }
  std::atomic<int> frames{0};
};

// The last seconds of this engine's playout.
class PlayoutTape {
 public:
  void Append(const int16_t* samples, size_t count) {
    std::lock_guard<std::mutex> lock(mu_);
    samples_.insert(samples_.end(), samples, samples + count);
    constexpr size_t kKeep = kRate * 4;
    if (samples_.size() > 2 * kKeep) samples_.erase(samples_.begin(), samples_.end() - kKeep);
  }
  // The last `count` samples once they are all loud (a tone, not the
  // silence before it); empty until then.
  std::vector<int16_t> LoudTail(size_t count) {
    std::lock_guard<std::mutex> lock(mu_);
    if (samples_.size() < count) return {};
    std::vector<int16_t> tail(samples_.end() - count, samples_.end());
    for (size_t i = 0; i + kRate / 100 <= tail.size(); i += kRate / 100) {
      if (test::Rms(tail.data() + i, kRate / 100) < 500) return {};
    }
    return tail;
  }

 private:
  std::mutex mu_;
  std::vector<int16_t> samples_;
};

// The frequency of most energy between 100 and 2000 Hz, in 5 Hz steps: a
// few samples stretched or concealed by the receiver's jitter buffer move
// a zero-crossing count, not the peak.
int StrongestFrequency(const std::vector<int16_t>& samples) {
  int best = 0;
  double best_power = -1;
  for (int hz = 100; hz <= 2000; hz += 5) {
    const double w = 2 * M_PI * hz / kRate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int16_t x : samples) {
      const double s0 = x + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    if (power > best_power) {
      best_power = power;
      best = hz;
    }
  }
  return best;
}

class TapeRenderer : public webrtc::AudioRenderer {
 public:
  explicit TapeRenderer(std::shared_ptr<PlayoutTape> tape) : tape_(std::move(tape)) {}
  int SamplingFrequency() const override { return kRate; }
  int NumChannels() const override { return 1; }
  bool Render(const int16_t* buffer, size_t samples_per_channel) override {
    tape_->Append(buffer, samples_per_channel);
    return true;
  }

 private:
  const std::shared_ptr<PlayoutTape> tape_;
};

// The other engine's lines, read until the one a step waits for.
class Peer {
 public:
  bool Start(const test::ServiceProcess& service, const std::string& vt, const std::string& backup,
             const std::string& user, const std::string& room) {
    return child_.Start({ZELK_PEER_ENGINE, vt, backup, service.ca_path(), user, room,
                         std::to_string(kPeerToneHz)});
  }
  // The next line beginning with `prefix`, or "" after `ms`. Lines passed
  // over on the way stay for later waits: the other engine's events come in
  // their own order.
  std::string WaitFor(const std::string& prefix, int ms = kWaitMs) {
    auto starts = [&](const std::string& l) { return l.rfind(prefix, 0) == 0; };
    auto kept = std::find_if(unclaimed_.begin(), unclaimed_.end(), starts);
    if (kept != unclaimed_.end()) {
      const std::string line = *kept;
      unclaimed_.erase(kept);
      return line;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string line;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !child_.ReadLine(&line, static_cast<int>(left.count()))) return "";
      seen_.push_back(line);
      if (starts(line)) return line;
      unclaimed_.push_back(line);
    }
  }
  // Drops the lines no wait took so far.
  void Forget() { unclaimed_.clear(); }
  bool Write(const std::string& line) { return child_.WriteLine(line); }
  test::ChildProcess& child() { return child_; }
  const std::string& error() const { return child_.error(); }
  std::string Seen() const {
    std::string all;
    for (const std::string& l : seen_) all += l + "\n";
    return all;
  }

 private:
  test::ChildProcess child_;
  std::vector<std::string> seen_;
  std::vector<std::string> unclaimed_;
};

class ZELKCoreTwoEnginesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The room node answers over WebSocket and KCP; the engines try KCP first.
    ASSERT_TRUE(service_.Start({"vt", "vt:backup", "room", "room-kcp", "media"}))
        << service_.error();
    Json::Value config;
    config["settings"]["sdk_quic_enabled"] = 1;
    config["settings"]["sdk_kcp_timeout"] = 5000;
    ASSERT_TRUE(service_.Control("vt/config", config)["ok"].asBool());
    ASSERT_TRUE(rtc::SSLAdapter::SetTrustedCaFileForTesting(service_.ca_path()));
    vt_ = "https://localhost:" + std::to_string(service_.port("vt"));
    backup_ = "https://localhost:" + std::to_string(service_.port("backup"));

    queues_ = webrtc::CreateDefaultTaskQueueFactory();
    option_.adm = webrtc::CreateVirtualAudioDeviceModule(
        queues_.get(), webrtc::CreateSilenceCapturer(kRate), std::make_unique<TapeRenderer>(tape_));
    option_.audio_encoder_factory = webrtc::CreateBuiltinAudioEncoderFactory();
    option_.audio_decoder_factory = webrtc::CreateBuiltinAudioDecoderFactory();
    option_.video_encoder_factory = webrtc::CreateBuiltinVideoEncoderFactory();
    option_.video_decoder_factory = webrtc::CreateBuiltinVideoDecoderFactory();
    engine_ = std::make_unique<ZELKCoreImpl>();
    ASSERT_EQ(engine_->CallExperimentalAPI(
                  ("{\"zelk.global.config\":{\"api_url\":\"" + vt_ + "\",\"api_url_backup\":\"" +
                   backup_ + "\",\"sdk_domain\":\"https://127.0.0.1:9/zelksdkreport\"}}")
                      .c_str()),
              0);
    engine_->SetCallback(&recorder_);
    ZELKCoreGlobalConfig global;
    ASSERT_TRUE(engine_->Initialize(&global, &option_));
    engine_->engine_thread()->Invoke<void>(RTC_FROM_HERE, [] {
      webrtc::PeerConnectionFactoryInterface::Options pc;
      pc.network_allow_list = {"127.0.0.1"};
      ZcoreGlobalRtcResource::Instance(false)->pc_factory()->SetOptions(pc);
    });
    capture_ = rtc::Thread::Create();
    capture_->Start();
  }

  void TearDown() override {
    if (engine_) {
      engine_->ExitRoom();
      engine_->UnInitialize();
    }
    for (auto& camera : cameras_) camera->Stop();
    if (capture_) capture_->Stop();
    engine_.reset();
    MrlHttpClient::ReleaseHttpRequestThread();
    rtc::SSLAdapter::SetTrustedCaFileForTesting("");
  }

  // VT for `room`, then entering it.
  void Enter(const std::string& room) {
    const int vt_before = recorder_.Count("vt 0");
    const ZELKCoreVTParams ids = {"app1", room.c_str(), "bob", "sig"};
    ASSERT_EQ(engine_->RequestVT(&ids, &recorder_), 0);
    ASSERT_TRUE(recorder_.WaitFor("vt 0", vt_before + 1));
    const int entered_before = recorder_.Count("entered");
    ZELKCoreRoomParams params;
    params.appId = "app1";
    params.roomId = room.c_str();
    params.userId = "bob";
    ASSERT_EQ(engine_->EnterRoom(&params), 0);
    ASSERT_TRUE(recorder_.WaitFor("entered", entered_before + 1));
    // As an application does once in: the camera on, the microphone out.
    engine_->MuteLocalVideo(0, false);
    engine_->StartLocalAudio(1);
  }

  void StartPeer(Peer* peer, const std::string& user, const std::string& room) {
    ASSERT_TRUE(peer->Start(service_, vt_, backup_, user, room)) << peer->error();
    ASSERT_EQ(peer->WaitFor("entered"), "entered");
  }

  // A camera of this engine, running until the test ends.
  cricket::TestPatternCapturer* NewCamera() {
    cameras_.emplace_back(new rtc::RefCountedObject<cricket::TestPatternCapturer>(640, 360));
    cameras_.back()->Start(capture_.get(), 15);
    return cameras_.back().get();
  }

  // The service's members of each room whose id begins with `room`.
  std::set<std::string> UsersIn(const std::string& room) {
    std::set<std::string> users;
    const Json::Value rooms = service_.Control("room/state")["rooms"];
    for (const std::string& id : rooms.getMemberNames()) {
      if (id.rfind(room + "@", 0) != 0 && id != room) continue;
      for (const std::string& user : rooms[id]["users"].getMemberNames()) users.insert(user);
    }
    return users;
  }

  test::ServiceProcess service_;
  std::string vt_, backup_;
  Recorder recorder_;
  std::shared_ptr<PlayoutTape> tape_ = std::make_shared<PlayoutTape>();
  std::unique_ptr<webrtc::TaskQueueFactory> queues_;
  ZELKCoreMediaOption option_;
  std::unique_ptr<ZELKCoreImpl> engine_;
  std::unique_ptr<rtc::Thread> capture_;
  std::vector<rtc::scoped_refptr<cricket::TestPatternCapturer>> cameras_;
  // Views and callbacks outlive the room: frames come until TearDown leaves.
  CountingView view_, sub_view_, custom_view_;
  RawFrames raw_;
};

TEST_F(ZELKCoreTwoEnginesTest, WhatOneEnginePublishesTheOtherSeesAndHears) {
  RawFrames& raw = raw_;
  CountingView& view = view_;
  Enter("room");
  ASSERT_EQ(engine_->SetRemoteVideoRenderCallback("alice", 5, 1, &raw), 0);

  Peer alice;
  StartPeer(&alice, "alice", "room");
  EXPECT_TRUE(recorder_.WaitFor("remote_enter alice"));
  // Both came in through the KCP node.
  int on_kcp = 0;
  const Json::Value rooms = service_.Control("room/state")["rooms"];
  for (const std::string& id : rooms.getMemberNames()) {
    for (const Json::Value& user : rooms[id]["users"]) on_kcp += user["node"] == "room-kcp";
  }
  EXPECT_EQ(on_kcp, 2) << service_.Control("room/state").toStyledString();
  EXPECT_TRUE(recorder_.WaitFor("video alice 1"));
  EXPECT_EQ(engine_->StartRemoteView("alice", 0, &view), 0);
  EXPECT_TRUE(recorder_.WaitFor("first_video alice"));
  EXPECT_EQ(recorder_.Find("first_video alice"), "first_video alice 0 640x360");
  for (int i = 0; i < kWaitMs && (view.frames.load() < 10 || raw.frames.load() < 10); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(view.frames.load(), 10);
  EXPECT_GE(raw.frames.load(), 10);
  EXPECT_EQ(view.width.load(), 640);

  // Her microphone's tone comes out of this engine's playout.
  std::vector<int16_t> heard;
  for (int i = 0; i < kWaitMs / 20 && heard.empty(); ++i) {
    heard = tape_->LoudTail(kRate / 2);
    if (heard.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(heard.empty()) << "no tone in the playout";
  EXPECT_NEAR(StrongestFrequency(heard), kPeerToneHz, 10);

  // Muting her camera here turns this engine's view of it black, and
  // un-muting brings her picture back.
  EXPECT_TRUE(view.WaitBlack(false));
  EXPECT_EQ(engine_->MuteRemoteVideoStream("alice", 0, true), 0);
  EXPECT_TRUE(view.WaitBlack(true)) << view.luma.load();
  EXPECT_EQ(engine_->MuteRemoteVideoStream("alice", 0, false), 0);
  EXPECT_TRUE(view.WaitBlack(false)) << view.luma.load();

  // Alice's mute is seen here, and her un-mute.
  // What this engine receives is its own business: nobody is told that
  // her video went away.
  const int off = recorder_.Count("video alice 0"), on = recorder_.Count("video alice 1");
  EXPECT_EQ(off, 0);
  // While muted her camera sends her mute image, a white one.
  const auto picture = [](int luma) { return luma > 20 && luma < 200; };
  ASSERT_TRUE(alice.Write("mute_image"));
  ASSERT_TRUE(alice.Write("mute"));
  EXPECT_TRUE(recorder_.WaitFor("video alice 0", off + 1));
  EXPECT_TRUE(view.WaitLuma([](int luma) { return luma >= 200; })) << view.luma.load();
  ASSERT_TRUE(alice.Write("unmute"));
  EXPECT_TRUE(recorder_.WaitFor("video alice 1", on + 1));
  EXPECT_TRUE(view.WaitLuma(picture)) << view.luma.load();
  // A custom command reaches her as sent (ids clamped to 1..10).
  EXPECT_TRUE(engine_->SendCustomCmdMsg(3, "hi", 2, false, false));
  EXPECT_TRUE(engine_->SendCustomCmdMsg(25, "max", 3, false, false));
  EXPECT_EQ(alice.WaitFor("cmd "), "cmd bob 3 hi");
  EXPECT_EQ(alice.WaitFor("cmd "), "cmd bob 10 max");

  alice.child().CloseStdin();  // alice leaves
  EXPECT_TRUE(recorder_.WaitFor("remote_leave alice"));
  EXPECT_TRUE(alice.child().Stop(10000));
  EXPECT_TRUE(recorder_.AllOnNotifyThread());
}

// What is set before a room exists reaches it once, the later setting
// over the earlier; SwitchRoom changes nothing; entering another room
// leaves the first.
TEST_F(ZELKCoreTwoEnginesTest, SettingsBeforeTheRoomReachItOnceAndRoomsSwitch) {
  // Before any room: a preview and two encoder settings, the second wins.
  ASSERT_EQ(engine_->StartLocalPreview(NewCamera(), nullptr), 0);
  ZELKCoreVideoEncParam params;
  params.videoWidth = 480;
  params.videoHeight = 270;
  params.videoFps = 15;
  params.videoBitrate = 500;
  engine_->SetVideoEncoderParam(&params);
  params.videoWidth = 320;
  params.videoHeight = 180;
  params.videoBitrate = 300;
  engine_->SetVideoEncoderParam(&params);
  Enter("one");

  Peer alice;
  StartPeer(&alice, "alice", "one");
  ASSERT_NE(alice.WaitFor("video bob 1"), "") << alice.Seen();
  ASSERT_TRUE(alice.Write("view bob"));
  EXPECT_EQ(alice.WaitFor("first_video bob"), "first_video bob 0 320x180");

  // SwitchRoom answers 0 and does nothing: bob stays where he is.
  EXPECT_EQ(engine_->SwitchRoom(), 0);
  EXPECT_EQ(UsersIn("one"), (std::set<std::string>{"alice", "bob"}));

  // Entering another room while in one leaves the first.
  Enter("two");
  EXPECT_NE(alice.WaitFor("remote_leave bob"), "");
  EXPECT_EQ(UsersIn("one"), (std::set<std::string>{"alice"}));
  EXPECT_EQ(UsersIn("two"), (std::set<std::string>{"bob"}));
  ASSERT_TRUE(alice.Write("move two"));
  EXPECT_EQ(alice.WaitFor("entered two"), "entered two");
  EXPECT_TRUE(recorder_.WaitFor("remote_enter alice"));
  EXPECT_TRUE(recorder_.WaitFor("video alice 1"));
  CountingView& view = view_;
  EXPECT_EQ(engine_->StartRemoteView("alice", 0, &view), 0);
  EXPECT_TRUE(view.WaitMore(10));

  // After leaving, the next room starts from the defaults: the earlier
  // encoder setting was applied once, not kept.
  engine_->ExitRoom();
  EXPECT_NE(alice.WaitFor("remote_leave bob"), "");
  alice.Forget();  // what she saw of bob until now
  ASSERT_EQ(engine_->StartLocalPreview(NewCamera(), nullptr), 0);
  Enter("two");
  ASSERT_NE(alice.WaitFor("video bob 1"), "");
  ASSERT_TRUE(alice.Write("view bob"));
  EXPECT_EQ(alice.WaitFor("first_video bob"), "first_video bob 0 640x360");
  EXPECT_TRUE(recorder_.AllOnNotifyThread());
}

// Screen sharing takes the application's source: a screen-cast pattern,
// then frames the application pushes as custom capture, both on the sub
// stream and both seen by the other engine.
TEST_F(ZELKCoreTwoEnginesTest, SharedScreenAndCustomFramesReachTheOther) {
  Enter("room");
  Peer alice;
  StartPeer(&alice, "alice", "room");
  ASSERT_TRUE(recorder_.WaitFor("remote_enter alice"));

  ASSERT_TRUE(alice.Write("screen"));
  EXPECT_NE(alice.WaitFor("screen_started"), "");
  ASSERT_TRUE(recorder_.WaitFor("sub alice 1"));
  CountingView& screen = sub_view_;
  EXPECT_EQ(engine_->StartRemoteView("alice", kZELKCoreVideoStreamSub, &screen), 0);
  ASSERT_TRUE(recorder_.WaitFor("first_video alice 2"));
  EXPECT_EQ(recorder_.Find("first_video alice 2"), "first_video alice 2 480x270");
  EXPECT_TRUE(screen.WaitMore(10));
  EXPECT_EQ(screen.width.load(), 480);

  ASSERT_TRUE(alice.Write("screen_stop"));
  ASSERT_TRUE(recorder_.WaitFor("sub alice 0"));
  ASSERT_TRUE(alice.Write("custom"));
  EXPECT_NE(alice.WaitFor("screen_started"), "");
  ASSERT_TRUE(recorder_.WaitFor("sub alice 1", 2));
  CountingView& custom = custom_view_;
  EXPECT_EQ(engine_->StartRemoteView("alice", kZELKCoreVideoStreamSub, &custom), 0);
  EXPECT_TRUE(custom.WaitMore(10));
  EXPECT_EQ(custom.width.load(), 320);
  EXPECT_TRUE(recorder_.AllOnNotifyThread());
}

// The audio-frame callback cleared while the microphone's blocks go
// through it: from the application's thread, never called once the clear
// returned; from inside its own call, without a wait on itself.
class CountingAudio : public ZELKCoreAudioFrameCallback {
 public:
  void OnCapturedRawAudioFrame(ZELKCoreAudioFrame*) override {
    if (cleared) ++late;
    ++raw;
    if (inside_clear) {
      inside_clear = false;
      result_from_inside = (*engine)->SetAudioFrameCallback(nullptr);
      cleared = true;
    }
  }
  void OnLocalProcessedAudioFrame(ZELKCoreAudioFrame*) override {
    if (cleared) ++late;
  }
  void OnPlayAudioFrame(ZELKCoreAudioFrame*, const char*) override {}
  void OnMixedPlayAudioFrame(ZELKCoreAudioFrame*) override {}
  void OnCustomAudioRenderingFrame(ZELKCoreAudioFrame*) override {}

  bool WaitRaw(int n) {
    for (int i = 0; i < kWaitMs && raw.load() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return raw.load() >= n;
  }
  std::unique_ptr<ZELKCoreImpl>* engine = nullptr;
  std::atomic<bool> cleared{false};
  std::atomic<bool> inside_clear{false};
  std::atomic<int> result_from_inside{1};
  std::atomic<int> raw{0};
  std::atomic<int> late{0};
};

TEST_F(ZELKCoreTwoEnginesTest, AudioFrameCallbackClearedWhileBlocksGoThrough) {
  Enter("room");
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    CountingAudio outside, inside;
    outside.engine = inside.engine = &engine_;
    ASSERT_EQ(engine_->SetAudioFrameCallback(&outside), 0);
    ASSERT_TRUE(outside.WaitRaw(3));
    ASSERT_EQ(engine_->SetAudioFrameCallback(nullptr), 0);
    outside.cleared = true;
    // Blocks still flow (the next callback gets them), none to the first.
    inside.inside_clear = true;
    ASSERT_EQ(engine_->SetAudioFrameCallback(&inside), 0);
    for (int i = 0; i < kWaitMs && !inside.cleared.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(inside.cleared.load()) << "clearing from inside did not return";
    EXPECT_EQ(inside.result_from_inside.load(), 0);
    // Another round's callback sees blocks only after the clear above:
    // the audio thread is past it.
    CountingAudio next;
    ASSERT_EQ(engine_->SetAudioFrameCallback(&next), 0);
    ASSERT_TRUE(next.WaitRaw(2));
    ASSERT_EQ(engine_->SetAudioFrameCallback(nullptr), 0);
    EXPECT_EQ(outside.late.load(), 0);
    EXPECT_EQ(inside.late.load(), 0);
  }
}

}  // namespace
}  // namespace zelk
