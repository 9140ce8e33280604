// Every public slot of ZELKCore, called through a member pointer from a
// thread of the test's own (null records wherever a slot takes one), once
// before Initialize and once initialised without a room: each gives the
// value its contract names and writes its line on the thread it must run
// on.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_impl.h"
#include "zelkcore_test_util.h"

namespace zelk {
namespace {

using test::ThreadLogSink;

constexpr char kEngine[] = "zelkcore_thread";
constexpr char kCaller[] = "";  // the walker is no rtc::Thread
constexpr char kAny[] = "*";    // a value that is not compared
constexpr int kAsyncWaitMs = 2000;

template <typename R>
std::string AsText(R value) {
  if constexpr (std::is_same_v<R, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_pointer_v<R>) {
    return value ? "ptr" : "null";
  } else {
    return std::to_string(value);
  }
}

// One slot: how to call it, and what it gives in each state. A line names
// a text the call logs and the thread that must log it ("" none).
struct Outcome {
  std::string result;
  std::string line;
  std::string thread;
  bool async = false;  // the line comes after the call returns
};

struct Slot {
  std::string name;
  std::function<std::string(ZELKCore*)> call;
  Outcome before;
  Outcome initialised;
  // Checked after the initialised call (engine state, read on its thread).
  std::function<void(ZELKCoreImpl*)> check = nullptr;
};

// Binds a member pointer and its arguments: a slot missing from ZELKCore
// does not compile.
template <typename R, typename... P, typename... A>
std::function<std::string(ZELKCore*)> Call(R (ZELKCore::*member)(P...), A... args) {
  return [member, args...](ZELKCore* core) -> std::string {
    if constexpr (std::is_void_v<R>) {
      (core->*member)(args...);
      return "void";
    } else {
      return AsText((core->*member)(args...));
    }
  };
}

Outcome NotInit(const std::string& result) { return {result, "ZELKCore not init", kEngine}; }
Outcome Line(const std::string& result, const std::string& line,
             const std::string& thread = kEngine) {
  return {result, line, thread};
}
Outcome Quiet(const std::string& result) { return {result, "", ""}; }

// Records of the walk, alive for the whole test.
const ZELKCoreVTParams kVtIds = {"app", "room", "user", "sig"};
ZELKCoreAudioFrame g_audio_frame;
const uint8_t kPixels[16] = {};

std::vector<Slot> Slots() {
  using C = ZELKCore;
  auto bool_init = static_cast<bool (C::*)(const ZELKCoreGlobalConfig*)>(&C::Initialize);
  auto bool_init2 =
      static_cast<bool (C::*)(const ZELKCoreGlobalConfig*, ZELKCoreMediaOption*)>(&C::Initialize);
  const ZELKCoreVTParams* vt_ids = &kVtIds;
  ZELKCoreAudioFrame* frame = &g_audio_frame;
  const char* u = "u";
  return {
      {"SetCallback", Call(&C::SetCallback, static_cast<ZELKCoreCallback*>(nullptr)),
       Line("void", "call SetCallback["), Line("void", "call SetCallback[")},
      {"SetDeviceMetricsProvider",
       Call(&C::SetDeviceMetricsProvider, static_cast<ZELKCoreDeviceMetricsProvider*>(nullptr)),
       Line("void", "call SetDeviceMetricsProvider["),
       Line("void", "call SetDeviceMetricsProvider[")},
      {"RequestVT", Call(&C::RequestVT, vt_ids, static_cast<ZELKCoreVTCallback*>(nullptr)),
       Line("-5", "ZELKCore not initialized"), Line("0", "call RequestVT")},
      {"Initialize(config)", Call(bool_init, static_cast<const ZELKCoreGlobalConfig*>(nullptr)),
       Line("false", "ZELKCore Initialize params invalid"),
       Line("false", "ZELKCore already Initialize")},
      {"Initialize(config, option)",
       Call(bool_init2, static_cast<const ZELKCoreGlobalConfig*>(nullptr),
            static_cast<ZELKCoreMediaOption*>(nullptr)),
       Line("false", "ZELKCore Initialize params invalid"),
       Line("false", "ZELKCore already Initialize")},
      // Initialised, the walk initialises the engine again after it.
      {"UnInitialize", Call(&C::UnInitialize), Quiet("void"), Line("void", "call UnInitialize")},
      {"CreateDataChannel", Call(&C::CreateDataChannel), NotInit("-1"),
       Line("-2", "can't find vt result")},
      {"DestroyDataChannel", Call(&C::DestroyDataChannel), Line("void", "call DestroyDataChannel"),
       Line("void", "call DestroyDataChannel")},
      {"SendDataByDC", Call(&C::SendDataByDC, "x", 1), NotInit("-2"),
       Line("-3", "data_channel_ is nullptr")},
      {"SendLogReport",
       Call(&C::SendLogReport, "x", 1, 1, 0, 1),
       {"void", "ZELKCore not init", kEngine, true},
       Quiet("void")},
      {"SdkErrorReport",
       Call(&C::SdkErrorReport, 5, "m", 1, static_cast<const char*>(nullptr), 0),
       {"void", "ZELKCore not init", kEngine, true},
       Quiet("void")},
      {"CallExperimentalAPI", Call(&C::CallExperimentalAPI, static_cast<const char*>(nullptr)),
       Line("-1", "jsonStr invalid"), Line("-1", "jsonStr invalid")},
      {"EnterRoom", Call(&C::EnterRoom, static_cast<const ZELKCoreRoomParams*>(nullptr)),
       NotInit("-1"), Line("-2", "app id is empty")},
      {"ExitRoom", Call(&C::ExitRoom), NotInit("void"), Line("void", "call ExitRoom")},
      {"SwitchRole", Call(&C::SwitchRole, 21), NotInit("-1"), Line("-2", "room no exist")},
      {"SetDefaultStreamRecvMode", Call(&C::SetDefaultStreamRecvMode, false, true),
       Line("0", "call set autoRecvAudio: 0"), Line("0", "call set autoRecvAudio: 0"),
       [](ZELKCoreImpl* e) {
         EXPECT_FALSE(e->join_config_for_testing().auto_recv_audio);
         EXPECT_TRUE(e->join_config_for_testing().auto_recv_video);
       }},
      {"SwitchRoom", Call(&C::SwitchRoom), NotInit("-1"), Quiet("0")},
      {"ConnectOtherRoom",
       Call(&C::ConnectOtherRoom, static_cast<const char*>(nullptr),
            static_cast<const char*>(nullptr)),
       NotInit("-1"), Quiet("0")},
      {"DisconnectOtherRoom", Call(&C::DisconnectOtherRoom), NotInit("-1"), Quiet("0")},
      {"SendCustomCmdMsg", Call(&C::SendCustomCmdMsg, 1, "x", 1, false, false), NotInit("false"),
       Line("false", "room no exist, client_id: ")},
      {"SendSEIMsg", Call(&C::SendSEIMsg, "x", 1, 1), NotInit("false"),
       Line("false", "room no exist, client_id: ")},
      {"StartLocalPreview",
       Call(&C::StartLocalPreview, static_cast<webrtc::VideoTrackSourceInterface*>(nullptr),
            static_cast<ZELKCoreVideoSink*>(nullptr)),
       NotInit("-1"), Line("-2", "create video capture failed")},
      {"UpdateVideoSource",
       Call(&C::UpdateVideoSource, 0, static_cast<webrtc::VideoTrackSourceInterface*>(nullptr)),
       NotInit("-1"), Line("-2", "video capture is nullptr")},
      {"StopLocalPreview", Call(&C::StopLocalPreview), NotInit("void"),
       Line("void", "already local preview stoped")},
      {"MuteLocalVideo", Call(&C::MuteLocalVideo, 0, true), NotInit("-1"),
       Line("-3", "client is nullptr")},
      {"SetVideoMuteImage",
       Call(&C::SetVideoMuteImage, static_cast<const ZELKCoreImageBuffer*>(nullptr), 5),
       NotInit("void"), Line("void", "call set video mute image, fps: 5")},
      {"StartRemoteView", Call(&C::StartRemoteView, u, 0, static_cast<ZELKCoreVideoSink*>(nullptr)),
       NotInit("-2"), Line("-3", "client is nullptr")},
      {"StopRemoteView", Call(&C::StopRemoteView, u, 0), NotInit("void"),
       Line("void", "client is nullptr")},
      {"StopAllRemoteView", Call(&C::StopAllRemoteView), NotInit("void"),
       Line("void", "client is nullptr")},
      {"MuteRemoteVideoStream", Call(&C::MuteRemoteVideoStream, u, 2, true), NotInit("-2"),
       Line("0", "call mute remote video, userid: u"),
       [](ZELKCoreImpl* e) {
         EXPECT_EQ(e->pending_for_testing().remote_video_mutes.count("u_1"), 1u);
       }},
      {"MuteAllRemoteVideoStreams", Call(&C::MuteAllRemoteVideoStreams, true), NotInit("-1"),
       Line("0", "call mute all remote video"),
       [](ZELKCoreImpl* e) {
         EXPECT_TRUE(e->pending_for_testing().remote_video_mutes.empty());
         EXPECT_EQ(e->pending_for_testing().mute_all_remote_video, std::optional<bool>(true));
       }},
      {"SetVideoEncoderParam",
       Call(&C::SetVideoEncoderParam, static_cast<const ZELKCoreVideoEncParam*>(nullptr)),
       NotInit("void"), Quiet("void")},
      {"SetNetworkQosParam",
       Call(&C::SetNetworkQosParam, static_cast<const ZELKCoreNetworkQosParam*>(nullptr)),
       NotInit("void"), Line("void", "client is nullptr")},
      {"SetVideoEncoderRotation", Call(&C::SetVideoEncoderRotation, 1), NotInit("void"),
       Line("void", "client is nullptr")},
      {"SetVideoEncoderMirror", Call(&C::SetVideoEncoderMirror, true), NotInit("void"),
       Line("void", "client is nullptr")},
      {"EnableSmallVideoStream",
       Call(&C::EnableSmallVideoStream, true, static_cast<const ZELKCoreVideoEncParam*>(nullptr)),
       NotInit("void"), Line("void", "client is nullptr")},
      {"SetRemoteVideoStreamType", Call(&C::SetRemoteVideoStreamType, u, 1), NotInit("void"),
       Line("void", "client is nullptr")},
      // Needs no initialisation: its effect shows in both states.
      {"SetVideoFallbackEnable", Call(&C::SetVideoFallbackEnable, false), Quiet("void"),
       Quiet("void"),
       [](ZELKCoreImpl* e) { EXPECT_EQ(e->join_config_for_testing().video_adaption_control, 0); }},
      {"SetVideoSvcEnable", Call(&C::SetVideoSvcEnable, true, 0), NotInit("void"),
       Line("void", "client is nullptr")},
      // A negative size is refused, not read as a huge one.
      {"SetWaterMark", Call(&C::SetWaterMark, 0, kPixels, 1, -2, 2, false, 0.f, 0.f, 0.1f),
       NotInit("void"), Line("void", "nWidth or nHeight is 0")},
      {"StartLocalAudio", Call(&C::StartLocalAudio, 1), NotInit("void"),
       Line("void", "client is nullptr")},
      {"StopLocalAudio", Call(&C::StopLocalAudio), NotInit("void"),
       Line("void", "client is nullptr")},
      {"MuteLocalAudio", Call(&C::MuteLocalAudio, true), NotInit("void"),
       Line("void", "client is nullptr")},
      {"MuteRemoteAudio", Call(&C::MuteRemoteAudio, u, true), NotInit("void"),
       Line("void", "call mute remote audio, userid: u"),
       [](ZELKCoreImpl* e) {
         EXPECT_EQ(e->pending_for_testing().remote_audio_mutes.count("u"), 1u);
       }},
      {"MuteAllRemoteAudio", Call(&C::MuteAllRemoteAudio, true), NotInit("void"),
       Line("void", "call mute all remote audio"),
       [](ZELKCoreImpl* e) {
         EXPECT_TRUE(e->pending_for_testing().remote_audio_mutes.empty());
         EXPECT_EQ(e->pending_for_testing().mute_all_remote_audio, std::optional<bool>(true));
       }},
      {"SetRemoteAudioVolume", Call(&C::SetRemoteAudioVolume, u, 50), NotInit("void"),
       Line("void", "client is nullptr")},
      {"SetAudioCaptureVolume", Call(&C::SetAudioCaptureVolume, 80), NotInit("void"),
       Line("void", "call set audio capture volume(soft), volume: 80")},
      {"GetAudioCaptureVolume", Call(&C::GetAudioCaptureVolume), NotInit("0"), Quiet("80")},
      {"SetAudioPlayoutVolume", Call(&C::SetAudioPlayoutVolume, 70), NotInit("void"),
       Line("void", "call set audio playout volume(soft), volume: 70")},
      {"GetAudioPlayoutVolume", Call(&C::GetAudioPlayoutVolume), NotInit("0"), Quiet("70")},
      {"EnableAudioVolumeEvaluation", Call(&C::EnableAudioVolumeEvaluation, 0, false),
       NotInit("void"), Quiet("void")},
      {"Reserved1", Call(&C::Reserved1), Quiet("void"), Quiet("void")},
      {"Reserved2", Call(&C::Reserved2), Quiet("void"), Quiet("void")},
      {"Reserved3", Call(&C::Reserved3), Quiet("void"), Quiet("void")},
      {"Reserved4", Call(&C::Reserved4), Quiet("void"), Quiet("void")},
      {"Reserved5", Call(&C::Reserved5), Quiet("void"), Quiet("void")},
      {"EnableVoiceEarMonitor", Call(&C::EnableVoiceEarMonitor, true), NotInit("void"),
       Quiet("void")},
      {"SetVoiceEarMonitorVolume", Call(&C::SetVoiceEarMonitorVolume, 50), NotInit("void"),
       Quiet("void")},
      {"EnableFakeAudioSourcePlay", Call(&C::EnableFakeAudioSourcePlay, true), NotInit("void"),
       Quiet("void"),
       [](ZELKCoreImpl*) {
         EXPECT_TRUE(ZcoreGlobalRtcResource::Instance(false)->fake_audio_source_enabled());
       }},
      {"StartScreenCapture",
       Call(&C::StartScreenCapture, 2, static_cast<const ZELKCoreVideoEncParam*>(nullptr),
            static_cast<webrtc::VideoTrackSourceInterface*>(nullptr),
            static_cast<ZELKCoreVideoSink*>(nullptr)),
       NotInit("void"), Line("void", "client is nullptr")},
      {"StopScreenCapture", Call(&C::StopScreenCapture), NotInit("void"),
       Line("void", "already screen capture stoped")},
      {"PauseScreenCapture", Call(&C::PauseScreenCapture), NotInit("void"),
       Line("void", "screen not started")},
      {"ResumeScreenCapture", Call(&C::ResumeScreenCapture), NotInit("void"),
       Line("void", "screen not started")},
      {"SetSubStreamEncoderParam",
       Call(&C::SetSubStreamEncoderParam, static_cast<const ZELKCoreVideoEncParam*>(nullptr)),
       NotInit("void"), Line("void", "client not found")},
      {"EnableCustomVideoCapture",
       Call(&C::EnableCustomVideoCapture, 0, false,
            static_cast<webrtc::VideoTrackSourceInterface*>(nullptr)),
       NotInit("void"), Quiet("void")},
      // Runs on the caller's thread.
      {"SendCustomVideoData",
       Call(&C::SendCustomVideoData, 0, static_cast<const ZELKCoreVideoFrame*>(nullptr)),
       Line("void", "ZELKCore not init", kCaller),
       Line("void", "Send nullptr frame, please check", kCaller)},
      // Needs no initialisation; read by the next Initialize.
      {"EnableCustomAudioCapture", Call(&C::EnableCustomAudioCapture, false), Quiet("void"),
       Quiet("void"), [](ZELKCoreImpl* e) { EXPECT_FALSE(e->custom_audio_capture_for_testing()); }},
      {"Reserved6", Call(&C::Reserved6), Quiet("void"), Quiet("void")},
      {"EnableMixExternalAudioFrame", Call(&C::EnableMixExternalAudioFrame, true, true),
       NotInit("void"), Quiet("void")},
      {"SetMixExternalAudioProvider",
       Call(&C::SetMixExternalAudioProvider, static_cast<ZELKCoreExternalAudioProvider*>(nullptr)),
       NotInit("void"), Quiet("void")},
      // A frame without data: the audio-effect manager's refusal.
      {"MixExternalAudioFrame", Call(&C::MixExternalAudioFrame, frame), Quiet("-2"), Quiet("-3")},
      {"SetMixExternalAudioVolume", Call(&C::SetMixExternalAudioVolume, 50, 50), NotInit("void"),
       Quiet("void")},
      {"GetCurrentTimeMs", Call(&C::GetCurrentTimeMs), Quiet(kAny), Quiet(kAny)},
      {"SetLocalVideoRenderCallback",
       Call(&C::SetLocalVideoRenderCallback, 0, 0,
            static_cast<ZELKCoreVideoRenderCallback*>(nullptr)),
       NotInit("-2"), Quiet("0")},
      {"SetRemoteVideoRenderCallback",
       Call(&C::SetRemoteVideoRenderCallback, u, 0, 0,
            static_cast<ZELKCoreVideoRenderCallback*>(nullptr)),
       NotInit("-3"), Quiet("0")},
      {"SetAudioFrameCallback",
       Call(&C::SetAudioFrameCallback, static_cast<ZELKCoreAudioFrameCallback*>(nullptr)),
       NotInit("-1"), Quiet("0")},
      {"Reserved7", Call(&C::Reserved7), Quiet("0"), Quiet("0")},
      {"Reserved8", Call(&C::Reserved8), Quiet("0"), Quiet("0")},
      {"Reserved9", Call(&C::Reserved9), Quiet("0"), Quiet("0")},
      {"Reserved10", Call(&C::Reserved10), Quiet("0"), Quiet("0")},
      {"Reserved11", Call(&C::Reserved11), Quiet("void"), Quiet("void")},
      {"Reserved12", Call(&C::Reserved12), Quiet("0"), Quiet("0")},
      {"Reserved13", Call(&C::Reserved13), Quiet("void"), Quiet("void")},
      {"Reserved14", Call(&C::Reserved14), Quiet("0"), Quiet("0")},
      {"Reserved15", Call(&C::Reserved15), Quiet("void"), Quiet("void")},
      {"Reserved16", Call(&C::Reserved16), Quiet("void"), Quiet("void")},
      {"Reserved17", Call(&C::Reserved17), Quiet("void"), Quiet("void")},
      {"Reserved18", Call(&C::Reserved18), Quiet("void"), Quiet("void")},
      {"Reserved19", Call(&C::Reserved19), Quiet("void"), Quiet("void")},
      {"Reserved20", Call(&C::Reserved20), Quiet("void"), Quiet("void")},
      {"Reserved21", Call(&C::Reserved21), Quiet("void"), Quiet("void")},
      {"GetAudioEffectManager", Call(&C::GetAudioEffectManager), Quiet("null"), Quiet("ptr")},
      {"GetMediaPlayerManager", Call(&C::GetMediaPlayerManager), Quiet("null"), Quiet("ptr")},
      {"SetLogLevel", Call(&C::SetLogLevel, 2), Quiet("void"), Quiet("void"),
       [](ZELKCoreImpl* e) { EXPECT_EQ(e->log_level_for_testing(), 2); }},
      {"SetLogCallback", Call(&C::SetLogCallback, static_cast<ZELKCoreLogCallback*>(nullptr)),
       Quiet("void"), Quiet("void")},
  };
}

class ZELKCoreInterfaceWalkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(engine_.CallExperimentalAPI(test::kLoopbackEndpoints), 0); }
  void TearDown() override { engine_.UnInitialize(); }

  bool Init() {
    ZELKCoreGlobalConfig config;
    return engine_.Initialize(&config, options_.Make().get());
  }

  // Calls `slot` from a thread of its own and checks `want`.
  void Walk(const Slot& slot, const Outcome& want) {
    SCOPED_TRACE(slot.name);
    const size_t from = log_.Size();
    std::string result;
    std::thread walker([&] { result = slot.call(&engine_); });
    walker.join();
    if (want.result != kAny) EXPECT_EQ(result, want.result);
    if (!want.line.empty()) {
      EXPECT_EQ(log_.ThreadOf(want.line, from, want.async ? kAsyncWaitMs : 0), want.thread)
          << "line: " << want.line;
    }
    if (want.line.empty()) {
      // Quiet slots do not say they are not initialised either.
      EXPECT_EQ(log_.ThreadOf("ZELKCore not init", from), "<none>");
    }
  }

  test::MediaOptionMaker options_;
  ThreadLogSink log_;
  ZELKCoreImpl engine_;
};

TEST_F(ZELKCoreInterfaceWalkTest, EveryPublicSlotBeforeInitialize) {
  const std::vector<Slot> slots = Slots();
  ASSERT_EQ(slots.size(), 95u);
  for (const Slot& slot : slots) Walk(slot, slot.before);
  EXPECT_FALSE(engine_.initialized());
}

TEST_F(ZELKCoreInterfaceWalkTest, EveryPublicSlotInitialisedWithoutARoom) {
  const std::vector<Slot> slots = Slots();
  ASSERT_EQ(slots.size(), 95u);
  ASSERT_TRUE(Init());
  for (const Slot& slot : slots) {
    Walk(slot, slot.initialised);
    if (slot.check) {
      engine_.engine_thread()->Invoke<void>(RTC_FROM_HERE, [&] { slot.check(&engine_); });
    }
    if (!engine_.initialized()) {
      ASSERT_TRUE(Init()) << "after " << slot.name;
    }
  }
}

}  // namespace
}  // namespace zelk
