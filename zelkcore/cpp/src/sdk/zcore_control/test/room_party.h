#ifndef SDK_ZCORE_CONTROL_TEST_ROOM_PARTY_H_
#define SDK_ZCORE_CONTROL_TEST_ROOM_PARTY_H_

// One user of a room as an engine would run it: a room-level client on an
// engine thread of its own, a camera, and a renderer for what it receives.
// Several parties in one process meet in one room of the local service.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "media/base/test_pattern_capturer.h"
#include "rtc_base/event.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"
#include "sdk/zcore_control/test/client_test_base.h"

namespace zelk {
namespace test {

// Counts the frames of one remote view and keeps the size of the last.
class CountingVideoSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  void OnFrame(const webrtc::VideoFrame& frame) override {
    std::lock_guard<std::mutex> lock(mu_);
    ++frames_;
    width_ = frame.width();
    height_ = frame.height();
  }
  int frames() {
    std::lock_guard<std::mutex> lock(mu_);
    return frames_;
  }
  std::string size() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::to_string(width_) + "x" + std::to_string(height_);
  }

 private:
  std::mutex mu_;
  int frames_ = 0;
  int width_ = 0;
  int height_ = 0;
};

class RoomParty {
 public:
  static constexpr int kCameraWidth = 640;
  static constexpr int kCameraHeight = 360;
  static constexpr int kCameraFps = 15;

  explicit RoomParty(const std::string& user_id)
      : user_id(user_id), thread_(rtc::Thread::Create()), capture_(rtc::Thread::Create()) {
    thread_->SetName("zelkcore_thread", nullptr);
    thread_->Start();
    capture_->Start();
    actions_utils_ =
        rtc::scoped_refptr<MrlActionUtils>(new rtc::RefCountedObject<MrlActionUtils>());
    actions_utils_->SetDataChannel(&actions);
    config.app_id = "app1";
    config.room_id = "room";
    config.room_internal_Id = kClientRoom;
    config.user_id = user_id;
    config.client_id = std::string(kClientRoom) + "@" + user_id;
    config.token = "tok-" + user_id + "-secret";
    config.quic_enabled = false;
    config.connect_timeout_ms = 5000;
    config.device = "test-device";
    config.version = "1.0";
    camera_ = rtc::scoped_refptr<cricket::TestPatternCapturer>(
        new rtc::RefCountedObject<cricket::TestPatternCapturer>(kCameraWidth, kCameraHeight));
    NewClient();
  }
  ~RoomParty() {
    camera_->Stop();
    DestroyClient();
    actions_utils_->SetDataChannel(nullptr);
    capture_->Stop();
    thread_->Stop();
  }

  // Runs `f` on the engine thread and waits for it. Posted, not invoked: the
  // platform runs pending invokes inside whatever blocking call the engine
  // thread is in (a peer connection closing, say), so an invoked Destroy
  // could pull the client away under its own feet; a posted task runs only
  // at the top of the thread's loop.
  template <class F>
  void Do(F&& f) {
    RunPosted(thread_.get(), std::forward<F>(f));
  }
  template <class F>
  static void RunPosted(rtc::Thread* thread, F&& f) {
    rtc::Event done;
    thread->PostTask(RTC_FROM_HERE, [&] {
      f();
      done.Set();
    });
    done.Wait(rtc::Event::kForever);
  }

  // A client made anew, as the engine does for every entry.
  void NewClient() {
    Do([this] {
      client = MrlClient::Create(thread_.get(), config.client_id, nullptr, actions_utils_,
                                 nullptr, nullptr, &observer);
      client->Init();
    });
  }
  void DestroyClient() {
    Do([this] {
      if (client) client->Destroy();
      client = nullptr;
    });
  }

  bool Enter(const std::string& nodes, int count = 1) {
    config.proxies_info = nodes;
    Do([this] { client->EnterRoom(&config); });
    return events.WaitFor("enter_ok", count);
  }
  void Exit() {
    Do([this] { client->ExitRoom(); });
  }

  // Camera and microphone, published.
  void PublishCamera() {
    camera_->Start(capture_.get(), kCameraFps);
    Do([this] {
      client->StartLocalStream(0, false, camera_, nullptr);
      client->MuteLocalVideo(0, false, false);
      client->MuteLocalAudio(false);
    });
  }

  // Shows `user`'s camera stream in a renderer of its own.
  CountingVideoSink* View(const std::string& user) {
    std::unique_ptr<CountingVideoSink>& sink = views_[user];
    sink = std::make_unique<CountingVideoSink>();
    CountingVideoSink* raw = sink.get();
    Do([&] { client->StartRemoteView(user, 0, 1, raw); });
    return raw;
  }

  // Waits (bounded) until the view of `user` has `count` more frames than now.
  bool FramesFlow(CountingVideoSink* view, int count = 10, int timeout_ms = 20000) {
    const int from = view->frames();
    return WaitUntil([&] { return view->frames() >= from + count; }, timeout_ms);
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

  const std::string user_id;
  MrlJoinConfig config;
  EventRecorder events;
  ActionRecorder actions;
  ClientObserverRecorder observer{&events};
  rtc::scoped_refptr<MrlClient> client;

 private:
  std::unique_ptr<rtc::Thread> thread_;
  std::unique_ptr<rtc::Thread> capture_;
  rtc::scoped_refptr<MrlActionUtils> actions_utils_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> camera_;
  std::map<std::string, std::unique_ptr<CountingVideoSink>> views_;
};

}  // namespace test
}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_TEST_ROOM_PARTY_H_
