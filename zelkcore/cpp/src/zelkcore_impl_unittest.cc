// The engine object's lifecycle: Initialize and its refusals, UnInitialize
// beside a busy notify thread, the process-wide instance.
#include "zelkcore_impl.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media/base/test_pattern_capturer.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_device_info.h"
#include "zelkcore_test_util.h"

namespace zelk {
namespace {

using test::CurrentThreadName;
using test::kLoopbackEndpoints;
using test::MediaOptionMaker;
using test::ThreadLogSink;

// A latch a test opens once.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  bool WaitOpen(int ms) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Records the events it gets, with the thread each came on.
class RecordingCallback : public ZELKCoreCallback {
 public:
  void OnStatistics(const ZELKCoreStatistics&) override {}
  void OnUserVoiceVolume(const ZELKCoreVolumeInfo*, int32_t, int32_t) override {}
  void OnNetworkQuality(int32_t, const ZELKCoreCollectionQuality*) override {}
  void OnSyncRoom() override {
    Record("sync");
    if (on_sync) on_sync();
  }
  void OnFirstAudioFrame(const char* user_id) override { Record(std::string("audio ") + user_id); }
  void OnExitRoom(int32_t reason) override { Record("exit " + std::to_string(reason)); }

  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mu);
    return events;
  }
  std::vector<std::string> Threads() {
    std::lock_guard<std::mutex> lock(mu);
    return threads;
  }

  std::function<void()> on_sync;

 private:
  void Record(const std::string& event) {
    std::lock_guard<std::mutex> lock(mu);
    events.push_back(event);
    threads.push_back(CurrentThreadName());
  }
  std::mutex mu;
  std::vector<std::string> events;
  std::vector<std::string> threads;
};

// 8-4-4-4-12 lower-case hex, version 4, RFC 4122 variant.
bool IsUuidV4(const std::string& id) {
  if (id.size() != 36) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return id[14] == '4' && (id[19] == '8' || id[19] == '9' || id[19] == 'a' || id[19] == 'b');
}

ZELKCoreGlobalConfig LinuxConfig() {
  ZELKCoreGlobalConfig config;
  config.hwProps = "hw";
  config.device = "box";
  config.platform = ZELKCoreGlobalConfig::kPlatformLinux;
  config.version = "1.2.3";
  config.supportBuiltInNS = true;
  return config;
}

class ZELKCoreImplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<ZELKCoreImpl>();
    ASSERT_EQ(engine_->CallExperimentalAPI(kLoopbackEndpoints), 0);
  }
  void TearDown() override {
    engine_->UnInitialize();
    engine_.reset();
  }
  bool Init() {
    ZELKCoreGlobalConfig config = LinuxConfig();
    return engine_->Initialize(&config, options_.Make().get());
  }

  MediaOptionMaker options_;
  RecordingCallback callback_;  // outlives the engine
  std::unique_ptr<ZELKCoreImpl> engine_;
};

TEST_F(ZELKCoreImplTest, InitializeRefusalsChangeNothing) {
  const struct {
    const char* without;
  } kCases[] = {
      {"adm"}, {"audio_encoder"}, {"audio_decoder"}, {"video_encoder"}, {"video_decoder"}};
  ZELKCoreGlobalConfig config = LinuxConfig();
  ThreadLogSink log;
  EXPECT_FALSE(engine_->Initialize(&config));
  EXPECT_FALSE(engine_->Initialize(&config, nullptr));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.without);
    EXPECT_FALSE(engine_->Initialize(&config, options_.Make(c.without).get()));
    EXPECT_FALSE(engine_->initialized());
    EXPECT_EQ(ZcoreGlobalRtcResource::Instance(false), nullptr);
  }
  EXPECT_EQ(log.Count("ZELKCore Initialize params invalid"), 7);
}

TEST_F(ZELKCoreImplTest, SecondInitializeIsRefused) {
  ASSERT_TRUE(Init());
  ThreadLogSink log;
  EXPECT_FALSE(Init());
  EXPECT_TRUE(engine_->initialized());
  EXPECT_EQ(log.ThreadOf("ZELKCore already Initialize", 0), "zelkcore_thread");
}

TEST_F(ZELKCoreImplTest, EachInitializeMakesANewDeviceRecord) {
  ASSERT_TRUE(Init());
  const MrlDeviceInfo first = engine_->device_info_for_testing();
  EXPECT_TRUE(IsUuidV4(first.deviceId)) << first.deviceId;
  EXPECT_EQ(first.platform, "Linux");
  EXPECT_EQ(first.hwProps, "hw");
  EXPECT_EQ(first.glVer, "");  // a null text counts as empty
  EXPECT_TRUE(first.supportBuiltInNS);
  EXPECT_FALSE(first.supportBuiltInAEC);

  engine_->UnInitialize();
  EXPECT_FALSE(engine_->initialized());
  EXPECT_EQ(ZcoreGlobalRtcResource::Instance(false), nullptr);
  ASSERT_TRUE(Init());
  const MrlDeviceInfo second = engine_->device_info_for_testing();
  EXPECT_TRUE(IsUuidV4(second.deviceId)) << second.deviceId;
  EXPECT_NE(second.deviceId, first.deviceId);
}

TEST(ZELKCoreDeviceInfoTest, PlatformNames) {
  const struct {
    int32_t code;
    const char* name;
  } kCases[] = {{-1, "Unknown"}, {0, "Win"},     {1, "Mac"}, {2, "Linux"},
                {3, "iOS"},      {4, "Android"}, {5, ""},    {-2, ""}};
  for (const auto& c : kCases) EXPECT_STREQ(PlatformName(c.code), c.name) << c.code;
  MrlDeviceInfo defaults;
  EXPECT_TRUE(defaults.supportBuiltInAEC && defaults.supportBuiltInNS &&
              defaults.supportBuiltInAGC);
}

TEST_F(ZELKCoreImplTest, CustomAudioCaptureReplacesTheApplicationsDevice) {
  engine_->EnableCustomAudioCapture(true);
  ZELKCoreGlobalConfig config = LinuxConfig();
  std::unique_ptr<ZELKCoreMediaOption> option = options_.Make();
  const webrtc::AudioDeviceModule* given = option->adm.get();
  ASSERT_TRUE(engine_->Initialize(&config, option.get()));
  ASSERT_NE(ZcoreGlobalRtcResource::Instance(false), nullptr);
  EXPECT_NE(ZcoreGlobalRtcResource::Instance(false)->adm().get(), given);
  EXPECT_NE(ZcoreGlobalRtcResource::Instance(false)->adm().get(), nullptr);
}

TEST_F(ZELKCoreImplTest, SoftwareVolumesReachTheDevice) {
  EXPECT_EQ(engine_->GetAudioCaptureVolume(), 0);  // before Initialize
  ASSERT_TRUE(Init());
  engine_->SetAudioCaptureVolume(40);
  engine_->SetAudioPlayoutVolume(130);
  EXPECT_EQ(engine_->GetAudioCaptureVolume(), 40);
  EXPECT_EQ(engine_->GetAudioPlayoutVolume(), 130);
  engine_->SetAudioCaptureVolume(200);  // the device clamps
  EXPECT_EQ(engine_->GetAudioCaptureVolume(), 150);
}

// UnInitialize used to flush the notify thread: with a callback there
// waiting on the engine, both waited for ever. Now it drops what is queued
// for the application and returns.
TEST_F(ZELKCoreImplTest, UnInitializeDoesNotWaitForTheNotifyThread) {
  RecordingCallback& callback = callback_;
  Gate in_callback, release;
  std::atomic<int32_t> call_in_result{42};
  callback.on_sync = [&] {
    in_callback.Open();
    release.WaitOpen(10000);
    // Calls in while UnInitialize has run: refused as not initialised.
    call_in_result = engine_->SwitchRoom();
  };
  engine_->SetCallback(&callback);
  ASSERT_TRUE(Init());

  engine_->OnSyncRoom();  // as room control would, from its thread
  ASSERT_TRUE(in_callback.WaitOpen(5000));
  engine_->OnFirstAudioFrame("u1");  // queued behind the busy callback

  auto uninit = std::async(std::launch::async, [&] { engine_->UnInitialize(); });
  const bool returned = uninit.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  release.Open();
  uninit.wait();
  EXPECT_TRUE(returned) << "UnInitialize waited for the notify thread";
  EXPECT_FALSE(engine_->initialized());

  // The notify thread drains; the queued event belonged to the engine that
  // was torn down.
  engine_->notify_thread()->Invoke<void>(RTC_FROM_HERE, [] {});
  EXPECT_EQ(call_in_result.load(), -1);
  EXPECT_EQ(callback.Events(), std::vector<std::string>({"sync"}));
  EXPECT_EQ(callback.Threads(), std::vector<std::string>({"zelkcore_notify_thread"}));
}

TEST_F(ZELKCoreImplTest, CallsFromInsideACallbackRun) {
  RecordingCallback& callback = callback_;
  Gate done;
  std::atomic<int32_t> volume{-1};
  callback.on_sync = [&] {
    volume = engine_->GetAudioPlayoutVolume();
    done.Open();
  };
  engine_->SetCallback(&callback);
  ASSERT_TRUE(Init());
  engine_->SetAudioPlayoutVolume(90);
  engine_->OnSyncRoom();
  ASSERT_TRUE(done.WaitOpen(5000));
  EXPECT_EQ(volume.load(), 90);
}

// Room control's events keep coming while the engine is torn down and set
// up again; their callbacks call in each time.
TEST_F(ZELKCoreImplTest, CallbacksCallingInAcrossUnInitialize) {
  std::atomic<int> calls_in{0};
  callback_.on_sync = [&] {
    engine_->GetAudioPlayoutVolume();
    engine_->MuteAllRemoteAudio(true);
    ++calls_in;
  };
  engine_->SetCallback(&callback_);
  std::atomic<bool> stop{false};
  std::thread room([&] {
    // Bounded in time, not in count: while the engine is down the events
    // return at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop.load() && std::chrono::steady_clock::now() < end) {
      engine_->OnSyncRoom();
      engine_->OnFirstAudioFrame("u");
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(Init());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls_in.load() < round * 20 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(calls_in.load(), round * 20);
    engine_->UnInitialize();
  }
  stop = true;
  room.join();
  EXPECT_FALSE(engine_->initialized());
}

// The application's capture and audio threads push beside UnInitialize:
// neither reaches a manager the engine has let go.
TEST_F(ZELKCoreImplTest, CustomFramesAndExternalAudioAcrossUnInitialize) {
  std::vector<uint8_t> pixels(64 * 48 * 3 / 2, 0x80);
  ZELKCoreVideoFrame video;
  video.pixelFormat = 1;
  video.data = pixels.data();
  video.length = static_cast<uint32_t>(pixels.size());
  video.width = 64;
  video.height = 48;
  std::vector<uint8_t> samples(480 * 2, 0);
  ZELKCoreAudioFrame audio;
  audio.data = samples.data();
  audio.length = static_cast<uint32_t>(samples.size());
  audio.sample_rate = 48000;
  audio.channels = 1;

  std::atomic<bool> stop{false};
  std::atomic<int> pushed{0};
  auto pusher = [&](bool is_video) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!stop.load() && std::chrono::steady_clock::now() < end) {
      if (is_video) {
        engine_->SendCustomVideoData(0, &video);
      } else {
        ZELKCoreAudioFrame copy = audio;
        engine_->MixExternalAudioFrame(&copy);
      }
      ++pushed;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  std::thread video_thread(pusher, true), audio_thread(pusher, false);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(Init());
    engine_->EnableCustomVideoCapture(0, true, nullptr);
    engine_->EnableMixExternalAudioFrame(true, false);
    const int before = pushed.load();
    for (int i = 0; i < 5000 && pushed.load() < before + 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine_->UnInitialize();
  }
  stop = true;
  video_thread.join();
  audio_thread.join();
  EXPECT_GT(pushed.load(), 600);
}

class CountingSink : public ZELKCoreVideoSink {
 public:
  void OnFrame(const webrtc::VideoFrame&) override { ++frames; }
  std::atomic<int> frames{0};
};

bool WaitFrames(const CountingSink& sink, int count) {
  for (int i = 0; i < 5000 && sink.frames.load() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return sink.frames.load() >= count;
}

// A preview before any room is the camera wired to the local render by the
// engine itself: leaving or stopping unwires it before the render goes, so
// no frame reaches a freed render (ASan watches).
TEST_F(ZELKCoreImplTest, PreviewBeforeARoomIsUnwiredBeforeItsRenderGoes) {
  ASSERT_TRUE(Init());
  auto capture = rtc::Thread::Create();
  capture->Start();
  rtc::scoped_refptr<cricket::TestPatternCapturer> camera(
      new rtc::RefCountedObject<cricket::TestPatternCapturer>(320, 180));
  CountingSink view;
  const struct {
    const char* name;
    std::function<void()> end;
  } kEnds[] = {
      {"ExitRoom", [&] { engine_->ExitRoom(); }},
      {"StopLocalPreview", [&] { engine_->StopLocalPreview(); }},
      {"UnInitialize", [&] { engine_->UnInitialize(); }},
  };
  camera->Start(capture.get(), 60);
  for (const auto& c : kEnds) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(engine_->StartLocalPreview(camera.get(), &view), 0);
    EXPECT_EQ(engine_->StartLocalPreview(camera.get(), &view), -3);  // no room to update
    ASSERT_TRUE(WaitFrames(view, view.frames.load() + 5));
    c.end();
    // A frame already handed over may still land; none after that.
    capture->Invoke<void>(RTC_FROM_HERE, [] {});
    const int after = view.frames.load();
    for (int i = 0; i < 10; ++i) capture->Invoke<void>(RTC_FROM_HERE, [] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(view.frames.load(), after);
  }
  camera->Stop();
  capture->Stop();
}

TEST(ZELKCoreInstanceTest, OneEngineForEveryThread) {
  DestroyZELKCoreInstance();  // none yet: nothing happens
  std::vector<std::thread> threads;
  std::mutex mu;
  std::set<ZELKCore*> seen;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      ZELKCore* engine = CreateZELKCoreInstance();
      std::lock_guard<std::mutex> lock(mu);
      seen.insert(engine);
    });
  }
  for (std::thread& t : threads) t.join();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(CreateZELKCoreInstance(), *seen.begin());
  // Destroying from many threads at once destroys it once.
  threads.clear();
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { DestroyZELKCoreInstance(); });
  for (std::thread& t : threads) t.join();
  ZELKCore* again = CreateZELKCoreInstance();
  ASSERT_NE(again, nullptr);
  // From a callback's thread both refuse rather than wait for the lock a
  // destroying thread could hold while it waits for this one.
  auto* impl = static_cast<ZELKCoreImpl*>(again);
  ZELKCore* from_callback = again;
  impl->notify_thread()->Invoke<void>(RTC_FROM_HERE, [&] {
    from_callback = CreateZELKCoreInstance();
    DestroyZELKCoreInstance();
  });
  EXPECT_EQ(from_callback, nullptr);
  EXPECT_EQ(CreateZELKCoreInstance(), again);
  DestroyZELKCoreInstance();
}

}  // namespace
}  // namespace zelk
