// The other member of a two-engine test: one engine in a process of its
// own (the engine is one per process) that enters a room of the local
// service and publishes a test pattern and its microphone.
//
//   zelkcore_peer VT_URL BACKUP_URL CA_PATH USER_ID
//
// Prints "entered" once in the room, "failed <why>" when it cannot get
// there, and "cmd USER ID TEXT" for each custom command it receives. Reads
// "mute" and "unmute" (its camera) from stdin; leaves and exits when stdin
// closes.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "api/peer_connection_interface.h"
#include "media/base/test_pattern_capturer.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/ssl_adapter.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_impl.h"
#include "zelkcore_test_util.h"

namespace {

class Waiter : public zelk::ZELKCoreCallback, public zelk::ZELKCoreVTCallback {
 public:
  void OnStatistics(const zelk::ZELKCoreStatistics&) override {}
  void OnUserVoiceVolume(const zelk::ZELKCoreVolumeInfo*, int32_t, int32_t) override {}
  void OnNetworkQuality(int32_t, const zelk::ZELKCoreCollectionQuality*) override {}
  void OnEnterRoom(int32_t result) override { Set(result >= 0 ? "entered" : "enter_failed"); }
  void OnRecvCustomCmdMsg(const char* user, int32_t id, int32_t, const char* text,
                          int32_t length) override {
    std::lock_guard<std::mutex> lock(mu_);
    std::cout << "cmd " << user << " " << id << " " << std::string(text, length) << std::endl;
  }
  void OnVTResult(zelk::ZELKCoreVTResultType type, const char*, int32_t, const char*) override {
    Set(type == zelk::kZELKCoreVTResultFailed ? "vt_failed" : "vt");
  }
  std::string Wait(const std::string& a, const std::string& b, int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return last_ == a || last_ == b; });
    return last_;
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

int Fail(const std::string& why) {
  std::cout << "failed " << why << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail("usage");
  const std::string vt = argv[1], backup = argv[2], ca = argv[3], user = argv[4];
  rtc::SSLAdapter::SetTrustedCaFileForTesting(ca);
  zelk::test::MediaOptionMaker options;
  Waiter waiter;
  auto engine = std::make_unique<zelk::ZELKCoreImpl>();
  engine->CallExperimentalAPI(("{\"zelk.global.config\":{\"api_url\":\"" + vt +
                               "\",\"api_url_backup\":\"" + backup +
                               "\",\"sdk_domain\":\"https://127.0.0.1:9/zelksdkreport\"}}")
                                  .c_str());
  engine->SetCallback(&waiter);
  zelk::ZELKCoreGlobalConfig global;
  global.platform = zelk::ZELKCoreGlobalConfig::kPlatformLinux;
  global.version = "1.0";
  if (!engine->Initialize(&global, options.Make().get())) return Fail("initialize");
  engine->engine_thread()->Invoke<void>(RTC_FROM_HERE, [] {
    webrtc::PeerConnectionFactoryInterface::Options pc;
    pc.network_allow_list = {"127.0.0.1"};
    zelk::ZcoreGlobalRtcResource::Instance(false)->pc_factory()->SetOptions(pc);
  });
  const zelk::ZELKCoreVTParams ids = {"app1", "room", user.c_str(), "sig"};
  if (engine->RequestVT(&ids, &waiter) != 0) return Fail("request");
  if (waiter.Wait("vt", "vt_failed", 15000) != "vt") return Fail("vt");

  auto capture = rtc::Thread::Create();
  capture->Start();
  rtc::scoped_refptr<cricket::TestPatternCapturer> camera(
      new rtc::RefCountedObject<cricket::TestPatternCapturer>(640, 360));
  camera->Start(capture.get(), 15);
  engine->StartLocalPreview(camera.get(), nullptr);
  zelk::ZELKCoreRoomParams room;
  room.appId = "app1";
  room.roomId = "room";
  room.userId = user.c_str();
  if (engine->EnterRoom(&room) != 0) return Fail("enter");
  if (waiter.Wait("entered", "enter_failed", 15000) != "entered") return Fail("entered");
  engine->MuteLocalVideo(0, false);
  engine->StartLocalAudio(1);
  std::cout << "entered" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "mute") engine->MuteLocalVideo(0, true);
    if (line == "unmute") engine->MuteLocalVideo(0, false);
  }
  engine->ExitRoom();
  engine->UnInitialize();
  camera->Stop();
  capture->Stop();
  engine.reset();
  return 0;
}
