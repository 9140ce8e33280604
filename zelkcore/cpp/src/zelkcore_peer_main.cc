// The other member of a two-engine test: one engine in a process of its
// own (the engine is one per process) that enters a room of the local
// service and publishes a test pattern and its microphone, a steady tone.
//
//   zelkcore_peer VT_URL BACKUP_URL CA_PATH USER_ID [ROOM [TONE_HZ]]
//
// Prints "entered" once in the room, "failed <why>" when it cannot get
// there, "cmd USER ID TEXT" for each custom command it receives, and the
// room's events as "remote_enter USER", "remote_leave USER", "video USER
// 0|1", "first_video USER TYPE WxH", "screen_started". Reads from stdin:
//   mute, unmute        its camera
//   mute_image          a white mute image for its camera
//   view USER           shows USER's camera
//   screen              shares a screen-cast test pattern on the sub stream
//   custom              shares the frames it makes itself on the sub stream
//   screen_stop         stops either
//   move ROOM           leaves for ROOM and publishes there; "entered ROOM"
// Leaves and exits when stdin closes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "api/peer_connection_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/audio_device/audio_capturer_renderer.h"
#include "modules/audio_device/audio_device_impl.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/ssl_adapter.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_impl.h"

namespace {

// Lines on stdout from any thread, whole.
void Print(const std::string& line) {
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  std::cout << line << std::endl;
}

class Waiter : public zelk::ZELKCoreCallback, public zelk::ZELKCoreVTCallback {
 public:
  void OnStatistics(const zelk::ZELKCoreStatistics&) override {}
  void OnUserVoiceVolume(const zelk::ZELKCoreVolumeInfo*, int32_t, int32_t) override {}
  void OnNetworkQuality(int32_t, const zelk::ZELKCoreCollectionQuality*) override {}
  void OnEnterRoom(int32_t result) override { Set(result >= 0 ? "entered" : "enter_failed"); }
  void OnRecvCustomCmdMsg(const char* user, int32_t id, int32_t, const char* text,
                          int32_t length) override {
    Print("cmd " + std::string(user) + " " + std::to_string(id) + " " + std::string(text, length));
  }
  void OnRemoteUserEnterRoom(const char* u) override { Print("remote_enter " + std::string(u)); }
  void OnRemoteUserLeaveRoom(const char* u, int32_t) override {
    Print("remote_leave " + std::string(u));
  }
  void OnUserVideoAvailable(const char* u, bool a) override {
    Print("video " + std::string(u) + " " + std::to_string(a));
  }
  void OnFirstVideoFrameDecoded(const char* u, int32_t type, int32_t w, int32_t h) override {
    Print("first_video " + std::string(u) + " " + std::to_string(type) + " " + std::to_string(w) +
          "x" + std::to_string(h));
  }
  void OnScreenCaptureStarted() override { Print("screen_started"); }
  void OnVTResult(zelk::ZELKCoreVTResultType type, const char*, int32_t, const char*) override {
    Set(type == zelk::kZELKCoreVTResultFailed ? "vt_failed" : "vt");
  }
  std::string Wait(const std::string& a, const std::string& b, int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return last_ == a || last_ == b; });
    std::string seen = last_;
    last_.clear();
    return seen;
  }

 private:
  void Set(const std::string& s) {
    std::lock_guard<std::mutex> lock(mu_);
    last_ = s;
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::string last_;
};

class NullView : public zelk::ZELKCoreVideoSink {
 public:
  void OnFrame(const webrtc::VideoFrame&) override {}
};

// Frames of the application's own making, pushed as custom capture.
class CustomFrames {
 public:
  CustomFrames(zelk::ZELKCoreImpl* engine, int width, int height)
      : engine_(engine), width_(width), height_(height) {}
  ~CustomFrames() { Stop(); }
  void Start() {
    stop_ = false;
    thread_ = std::thread([this] {
      std::vector<uint8_t> i420(width_ * height_ * 3 / 2);
      // Bounded: 15 fps for at most two minutes.
      for (int n = 0; n < 15 * 120 && !stop_.load(); ++n) {
        for (size_t i = 0; i < i420.size(); ++i) i420[i] = static_cast<uint8_t>(i + n);
        zelk::ZELKCoreVideoFrame frame;
        frame.data = i420.data();
        frame.length = static_cast<uint32_t>(i420.size());
        frame.width = width_;
        frame.height = height_;
        frame.timestamp = n * 66;
        engine_->SendCustomVideoData(zelk::kZELKCoreVideoStreamSub, &frame);
        std::this_thread::sleep_for(std::chrono::milliseconds(66));
      }
    });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  zelk::ZELKCoreImpl* const engine_;
  const int width_;
  const int height_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

int Fail(const std::string& why) {
  Print("failed " + why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 7) return Fail("usage");
  const std::string vt = argv[1], backup = argv[2], ca = argv[3], user = argv[4];
  std::string room_id = argc > 5 ? argv[5] : "room";
  const int tone_hz = argc > 6 ? std::stoi(argv[6]) : 440;
  rtc::SSLAdapter::SetTrustedCaFileForTesting(ca);
  Waiter waiter;
  auto engine = std::make_unique<zelk::ZELKCoreImpl>();
  // The microphone is a steady tone: noise suppression and gain control
  // would change what the other side measures.
  engine->CallExperimentalAPI(("{\"zelk.global.config\":{\"api_url\":\"" + vt +
                               "\",\"api_url_backup\":\"" + backup +
                               "\",\"sdk_domain\":\"https://127.0.0.1:9/zelksdkreport\"},"
                               "\"zelk.audio.config\":{\"aec\":false,\"ns\":false,\"agc\":false}}")
                                  .c_str());
  engine->SetCallback(&waiter);
  std::unique_ptr<webrtc::TaskQueueFactory> queues = webrtc::CreateDefaultTaskQueueFactory();
  zelk::ZELKCoreMediaOption option;
  option.adm = webrtc::CreateVirtualAudioDeviceModule(
      queues.get(), webrtc::CreateSineCapturer(48000, 1, tone_hz, 8000),
      webrtc::CreateDiscardRenderer(48000, 1));
  option.audio_encoder_factory = webrtc::CreateBuiltinAudioEncoderFactory();
  option.audio_decoder_factory = webrtc::CreateBuiltinAudioDecoderFactory();
  option.video_encoder_factory = webrtc::CreateBuiltinVideoEncoderFactory();
  option.video_decoder_factory = webrtc::CreateBuiltinVideoDecoderFactory();
  zelk::ZELKCoreGlobalConfig global;
  global.platform = zelk::ZELKCoreGlobalConfig::kPlatformLinux;
  global.version = "1.0";
  if (!engine->Initialize(&global, &option)) return Fail("initialize");
  engine->engine_thread()->Invoke<void>(RTC_FROM_HERE, [] {
    webrtc::PeerConnectionFactoryInterface::Options pc;
    pc.network_allow_list = {"127.0.0.1"};
    zelk::ZcoreGlobalRtcResource::Instance(false)->pc_factory()->SetOptions(pc);
  });

  auto capture = rtc::Thread::Create();
  capture->Start();
  rtc::scoped_refptr<cricket::TestPatternCapturer> camera(
      new rtc::RefCountedObject<cricket::TestPatternCapturer>(640, 360));
  camera->Start(capture.get(), 15);
  // Asks for VT, then enters with the camera and microphone on.
  auto enter = [&](const std::string& id) -> std::string {
    const zelk::ZELKCoreVTParams ids = {"app1", id.c_str(), user.c_str(), "sig"};
    if (engine->RequestVT(&ids, &waiter) != 0) return "request";
    if (waiter.Wait("vt", "vt_failed", 15000) != "vt") return "vt";
    engine->StartLocalPreview(camera.get(), nullptr);
    zelk::ZELKCoreRoomParams room;
    room.appId = "app1";
    room.roomId = id.c_str();
    room.userId = user.c_str();
    if (engine->EnterRoom(&room) != 0) return "enter";
    if (waiter.Wait("entered", "enter_failed", 15000) != "entered") return "entered";
    engine->MuteLocalVideo(0, false);
    engine->StartLocalAudio(1);
    return "";
  };
  const std::string failed = enter(room_id);
  if (!failed.empty()) return Fail(failed);
  Print("entered");

  NullView view;
  rtc::scoped_refptr<cricket::TestPatternCapturer> screen(
      new rtc::RefCountedObject<cricket::TestPatternCapturer>(480, 270, true));
  CustomFrames custom(engine.get(), 320, 180);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "mute") engine->MuteLocalVideo(0, true);
    if (line == "mute_image") {
      static const std::vector<uint8_t> white(64 * 36 * 4, 255);
      zelk::ZELKCoreImageBuffer image;
      image.data = white.data();
      image.length = static_cast<int32_t>(white.size());
      image.width = 64;
      image.height = 36;
      engine->SetVideoMuteImage(&image, 15);
    }
    if (line == "unmute") engine->MuteLocalVideo(0, false);
    if (line.rfind("view ", 0) == 0) engine->StartRemoteView(line.substr(5).c_str(), 0, &view);
    if (line == "screen") {
      screen->Start(capture.get(), 15);
      zelk::ZELKCoreVideoEncParam params;
      params.videoWidth = 480;
      params.videoHeight = 270;
      params.videoFps = 15;
      params.videoBitrate = 500;
      engine->StartScreenCapture(zelk::kZELKCoreVideoStreamSub, &params, screen.get(), nullptr);
    }
    if (line == "custom") {
      engine->EnableCustomVideoCapture(zelk::kZELKCoreVideoStreamSub, true, nullptr);
      zelk::ZELKCoreVideoEncParam params;
      params.videoWidth = 320;
      params.videoHeight = 180;
      params.videoFps = 15;
      params.videoBitrate = 300;
      engine->StartScreenCapture(zelk::kZELKCoreVideoStreamSub, &params, nullptr, nullptr);
      custom.Start();
    }
    if (line == "screen_stop") {
      engine->StopScreenCapture();
      screen->Stop();
      custom.Stop();
    }
    if (line.rfind("move ", 0) == 0) {
      room_id = line.substr(5);
      engine->ExitRoom();
      const std::string moved = enter(room_id);
      Print(moved.empty() ? "entered " + room_id : "failed " + moved);
    }
  }
  custom.Stop();
  engine->ExitRoom();
  engine->UnInitialize();
  screen->Stop();
  camera->Stop();
  capture->Stop();
  engine.reset();
  return 0;
}
