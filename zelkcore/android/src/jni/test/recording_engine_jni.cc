// Test-only natives of org.zelk.webrtc.sdk.RecordingEngine: a recording
// engine for the natives to find, and the engine's side of the callbacks.
#include <pthread.h>

#include <cstring>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/video/i420_buffer.h"
#include "media/base/video_broadcaster.h"
#include "org_zelk_webrtc_sdk_RecordingEngine.h"
#include "rtc_base/thread.h"
#include "test/recording_zelkcore.h"

namespace {

using zelk::test::RecordingZELKCore;

// The handle holds a zelk::ZELKCore pointer, as nativeCreate stores it. It is turned back into
// that same type first and only then cast down, so the compiler can adjust the address if the base
// is not at the start of the object.
RecordingZELKCore* Engine(jlong address) {
  return static_cast<RecordingZELKCore*>(reinterpret_cast<zelk::ZELKCore*>(address));
}

// Runs `task` here, or on a new platform thread named as the engine's
// notify thread, which then ends.
void Run(bool on_native_thread, const std::function<void()>& task) {
  // Without the flag the task runs on the calling Java thread, which the VM already knows.
  if (!on_native_thread) {
    task();
    return;
  }
  std::unique_ptr<rtc::Thread> thread = rtc::Thread::Create();
  thread->SetName("zelkcore_notify_thread", nullptr);
  thread->Start();
  // Invoke blocks until the task has finished. Callers rely on this: their tasks capture locals by
  // reference and write results that are read right after Run returns.
  thread->Invoke<void>(RTC_FROM_HERE, [&] { task(); });
  // Stop joins the thread, so nothing of it is left when Run returns.
  thread->Stop();
}

// Builds a frame over bytes that the caller owns: the frame only points into the vector, which
// must outlive it and must not be resized while the frame is in use.
zelk::ZELKCoreAudioFrame AudioFrame(std::vector<uint8_t>* bytes, size_t length) {
  bytes->resize(length);
  // Bytes count up from 1, so length 4 gives 1, 2, 3, 4 and a lost or shifted byte shows.
  for (size_t i = 0; i < length; ++i) (*bytes)[i] = static_cast<uint8_t>(i + 1);
  zelk::ZELKCoreAudioFrame frame;
  // A frame of length 0 carries a null data pointer, while its rate, channels and timestamp are
  // still set.
  frame.data = length ? bytes->data() : nullptr;
  frame.length = static_cast<uint32_t>(length);
  frame.sample_rate = 48000;
  frame.channels = 2;
  // Larger than 32 bits can hold (4294967295), so a timestamp narrowed on its way to Java would
  // come out changed.
  frame.timestamp = 123456789012LL;
  return frame;
}

using Event = std::function<void(RecordingZELKCore*)>;

// Maps an event name to a function that makes the engine call one of its registered callbacks. The
// callback is fetched from the engine when the event fires, not when the table is built, so it
// must be registered by then.
const std::map<std::string, Event>& Events() {
  // Built once on first use, which C++ makes thread-safe, and never deleted, so a detached thread
  // can still use it late in the process. Names must be unique: std::map keeps the first of two
  // equal keys and silently drops the second. Several entries pass null, empty or malformed text,
  // so one callback is tried with both usual and unusual input.
  static const auto* events = new std::map<std::string, Event>{
      {"error", [](RecordingZELKCore* e) { e->callback()->OnError(-3301, "room full"); }},
      {"errorNull", [](RecordingZELKCore* e) { e->callback()->OnError(1, nullptr); }},
      {"errorBadBytes", [](RecordingZELKCore* e) { e->callback()->OnError(2, "a\x80z"); }},
      {"warning", [](RecordingZELKCore* e) { e->callback()->OnWarning(6002, "slow"); }},
      {"warningNull", [](RecordingZELKCore* e) { e->callback()->OnWarning(1, nullptr); }},
      {"enterRoom", [](RecordingZELKCore* e) { e->callback()->OnEnterRoom(120); }},
      {"syncRoom", [](RecordingZELKCore* e) { e->callback()->OnSyncRoom(); }},
      {"exitRoom", [](RecordingZELKCore* e) { e->callback()->OnExitRoom(3); }},
      {"switchRole", [](RecordingZELKCore* e) { e->callback()->OnSwitchRole(0, ""); }},
      {"switchRoleNull", [](RecordingZELKCore* e) { e->callback()->OnSwitchRole(0, nullptr); }},
      {"queryUser",
       [](RecordingZELKCore* e) {
         // The arrays live on this stack frame, so the pointers are good only until OnQueryUser
         // returns.
         const char* a[] = {"u1", "u2"};
         // Ends in a four-byte UTF-8 sequence. Modified UTF-8 has no four-byte form and writes
         // such a character as two surrogates of three bytes each, so the name needs a real
         // conversion to become a Java string.
         const char* b[] = {"u\xF0\x9F\x98\x80"};
         // Each array is followed by its own count, 2 and 1. The different counts make a mix-up of
         // the two lists visible.
         e->callback()->OnQueryUser(a, 2, b, 1);
       }},
      {"queryUserEmpty", [](RecordingZELKCore* e) { e->callback()->OnQueryUser(nullptr, 0, nullptr, 0); }},
      {"reserved",
       [](RecordingZELKCore* e) {
         // One event name fires all eleven reserved callbacks, in numeric order.
         zelk::ZELKCoreCallback* c = e->callback();
         c->OnReservedEvent1(); c->OnReservedEvent2(); c->OnReservedEvent3();
         c->OnReservedEvent4(); c->OnReservedEvent5(); c->OnReservedEvent6();
         c->OnReservedEvent7(); c->OnReservedEvent8(); c->OnReservedEvent9();
         c->OnReservedEvent10(); c->OnReservedEvent11();
       }},
      {"customCmd",
       [](RecordingZELKCore* e) { e->callback()->OnRecvCustomCmdMsg("u1", 5, 9, "hello-and-more", 5); }},
      {"customCmdBadBytes",
       [](RecordingZELKCore* e) { e->callback()->OnRecvCustomCmdMsg("u1", 5, 9, "a\x80z", 3); }},
      {"customCmdEmoji",
       [](RecordingZELKCore* e) { e->callback()->OnRecvCustomCmdMsg("u1", 5, 9, "\xF0\x9F\x98\x80", 4); }},
      {"customCmdNullUser",
       [](RecordingZELKCore* e) { e->callback()->OnRecvCustomCmdMsg(nullptr, 5, 9, "x", 1); }},
      {"customCmdNullData",
       [](RecordingZELKCore* e) { e->callback()->OnRecvCustomCmdMsg("u1", 5, 9, nullptr, 1); }},
      {"customCmdNegative",
       [](RecordingZELKCore* e) { e->callback()->OnRecvCustomCmdMsg("u1", 5, 9, "x", -4); }},
      {"missCmd", [](RecordingZELKCore* e) { e->callback()->OnMissCustomCmdMsg("u1", 5, -1, 3); }},
      {"missCmdNull", [](RecordingZELKCore* e) { e->callback()->OnMissCustomCmdMsg(nullptr, 5, -1, 3); }},
      {"sei", [](RecordingZELKCore* e) { e->callback()->OnRecvSEIMsg("u1", "caf\xC3\xA9", 5); }},
      {"seiEmoji", [](RecordingZELKCore* e) { e->callback()->OnRecvSEIMsg("u1", "\xF0\x9F\x98\x80", 4); }},
      {"seiC0", [](RecordingZELKCore* e) { e->callback()->OnRecvSEIMsg("u1", "a\xC0\x80", 3); }},
      {"seiF5", [](RecordingZELKCore* e) { e->callback()->OnRecvSEIMsg("u1", "\xF5\x80\x80\x80", 4); }},
      {"seiZeroLength", [](RecordingZELKCore* e) { e->callback()->OnRecvSEIMsg("u1", "abc", 0); }},
      {"seiNullUser", [](RecordingZELKCore* e) { e->callback()->OnRecvSEIMsg(nullptr, "abc", 3); }},
      {"userEnter", [](RecordingZELKCore* e) { e->callback()->OnRemoteUserEnterRoom("u1"); }},
      {"userEnterNull", [](RecordingZELKCore* e) { e->callback()->OnRemoteUserEnterRoom(nullptr); }},
      {"userLeave", [](RecordingZELKCore* e) { e->callback()->OnRemoteUserLeaveRoom("u1", 2); }},
      {"userLeaveNull", [](RecordingZELKCore* e) { e->callback()->OnRemoteUserLeaveRoom(nullptr, 2); }},
      {"videoAvailable", [](RecordingZELKCore* e) { e->callback()->OnUserVideoAvailable("u1", true); }},
      {"videoAvailableNull", [](RecordingZELKCore* e) { e->callback()->OnUserVideoAvailable(nullptr, true); }},
      {"subAvailable", [](RecordingZELKCore* e) { e->callback()->OnUserSubStreamAvailable("u1", false); }},
      {"subAvailableNull", [](RecordingZELKCore* e) { e->callback()->OnUserSubStreamAvailable(nullptr, false); }},
      {"audioAvailable", [](RecordingZELKCore* e) { e->callback()->OnUserAudioAvailable("u1", true); }},
      {"audioAvailableNull", [](RecordingZELKCore* e) { e->callback()->OnUserAudioAvailable(nullptr, true); }},
      {"localFallback", [](RecordingZELKCore* e) { e->callback()->OnLocalVideoFallback(true); }},
      {"remoteFallback", [](RecordingZELKCore* e) { e->callback()->OnRemoteVideoFallback("u1", false); }},
      {"remoteFallbackNull", [](RecordingZELKCore* e) { e->callback()->OnRemoteVideoFallback(nullptr, false); }},
      {"controlFailed", [](RecordingZELKCore* e) { e->callback()->OnControlStreamFailed("u1", 2, 1, true); }},
      {"controlFailedNull", [](RecordingZELKCore* e) { e->callback()->OnControlStreamFailed(nullptr, 2, 1, true); }},
      {"firstAudio", [](RecordingZELKCore* e) { e->callback()->OnFirstAudioFrame("u1"); }},
      {"firstAudioNull", [](RecordingZELKCore* e) { e->callback()->OnFirstAudioFrame(nullptr); }},
      {"firstVideo", [](RecordingZELKCore* e) { e->callback()->OnFirstVideoFrameDecoded("u1", 0, 640, 360); }},
      {"firstVideoNull", [](RecordingZELKCore* e) { e->callback()->OnFirstVideoFrameDecoded(nullptr, 0, 640, 360); }},
      {"sendFirstVideo", [](RecordingZELKCore* e) { e->callback()->OnSendFirstLocalVideoFrame(1); }},
      {"sendFirstAudio", [](RecordingZELKCore* e) { e->callback()->OnSendFirstLocalAudioFrame(); }},
      {"sizeChanged", [](RecordingZELKCore* e) { e->callback()->OnUserVideoSizeChanged("u1", 0, 320, 180); }},
      {"sizeChangedNull", [](RecordingZELKCore* e) { e->callback()->OnUserVideoSizeChanged(nullptr, 2, 320, 180); }},
      {"statistics",
       [](RecordingZELKCore* e) {
         zelk::ZELKCoreLocalStatistics local[2];
         // Both local entries are filled by position, so the values must follow the field order of
         // the struct. A field inserted or moved there would shift them, often without a compile
         // error.
         local[0] = {640, 360, 15, 500, 0, 32, 1500, 1, 0};
         local[1] = {320, 180, 15, 150, 0, 0, 1500, 0, 0};
         zelk::ZELKCoreRemoteStatistics remote;
         remote.user_id = "u2";
         // From here the numeric fields take rising values, 1 for packet_loss up to 8 for
         // jitter_buffer_ms, so two swapped fields give a different result.
         remote.packet_loss = 1;
         remote.width = 2;
         remote.height = 3;
         remote.frame_rate = 4;
         remote.video_bitrate = 5;
         remote.audio_bitrate = 6;
         remote.available_receive_bandwidth = 7;
         remote.jitter_buffer_ms = 8;
         // Continues the series: index 0 gets 9 and index 6 gets 15.
         for (int i = 0; i < 7; ++i) remote.reserved[i] = 9 + i;
         remote.stream_type = 2;
         zelk::ZELKCoreStatistics s;
         s.app_cpu = 11; s.system_cpu = 22; s.upload_loss = 3; s.download_loss = 4; s.rtt = 55;
         // 1 << 40 is 1099511627776, beyond 32 bits, so a narrowed byte count would show. The ULL
         // suffix is needed because shifting a 32-bit int by 40 is undefined.
         s.bytes_sent = 1ULL << 40; s.bytes_received = 77;
         // The statistics only point to the local and remote entries above, and the counts must
         // match them: two local, one remote. All of it is gone once this event function returns.
         s.local_stats = local; s.local_stats_count = 2;
         s.remote_stats = &remote; s.remote_stats_count = 1;
         e->callback()->OnStatistics(s);
       }},
      {"statisticsEmpty", [](RecordingZELKCore* e) { e->callback()->OnStatistics(zelk::ZELKCoreStatistics()); }},
      {"connectionLost", [](RecordingZELKCore* e) { e->callback()->OnConnectionLost(); }},
      {"tryToReconnect", [](RecordingZELKCore* e) { e->callback()->OnTryToReconnect(); }},
      {"connectionRecovery", [](RecordingZELKCore* e) { e->callback()->OnConnectionRecovery(); }},
      {"voiceVolume",
       [](RecordingZELKCore* e) {
         zelk::ZELKCoreVolumeInfo v[2] = {{"u1", 40, 1}, {"u2", 60, 0}};
         // The last argument, 100, is the sum of the two volumes, 40 and 60.
         e->callback()->OnUserVoiceVolume(v, 2, 100);
       }},
      {"voiceVolumeEmpty", [](RecordingZELKCore* e) { e->callback()->OnUserVoiceVolume(nullptr, 0, 0); }},
      {"screenStarted", [](RecordingZELKCore* e) { e->callback()->OnScreenCaptureStarted(); }},
      {"screenPaused", [](RecordingZELKCore* e) { e->callback()->OnScreenCapturePaused(1); }},
      {"screenResumed", [](RecordingZELKCore* e) { e->callback()->OnScreenCaptureResumed(2); }},
      {"screenStoped", [](RecordingZELKCore* e) { e->callback()->OnScreenCaptureStoped(3); }},
      {"networkQuality",
       [](RecordingZELKCore* e) {
         zelk::ZELKCoreCollectionQuality q[2] = {{"0", 1}, {"u1", 6}};
         // The count comes before the array here, the reverse of OnUserVoiceVolume.
         e->callback()->OnNetworkQuality(2, q);
       }},
      {"networkQualityEmpty", [](RecordingZELKCore* e) { e->callback()->OnNetworkQuality(0, nullptr); }},
      // The six wrappers of the other interfaces.
      {"audioRaw",
       [](RecordingZELKCore* e) {
         // Owns the sample bytes for the length of the callback. It is declared before the frame
         // that points into it, and the other audio events use the same pattern.
         std::vector<uint8_t> b;
         zelk::ZELKCoreAudioFrame f = AudioFrame(&b, 4);
         e->audio_frame_callback()->OnCapturedRawAudioFrame(&f);
       }},
      {"audioProcessedEmpty",
       [](RecordingZELKCore* e) {
         std::vector<uint8_t> b;
         // Length 0 gives a non-null frame whose data pointer is null, a different case from the
         // null frame in "audioNull".
         zelk::ZELKCoreAudioFrame f = AudioFrame(&b, 0);
         e->audio_frame_callback()->OnLocalProcessedAudioFrame(&f);
       }},
      {"audioPlay",
       [](RecordingZELKCore* e) {
         std::vector<uint8_t> b;
         zelk::ZELKCoreAudioFrame f = AudioFrame(&b, 2);
         // The only one of the audio callbacks here that also names a user.
         e->audio_frame_callback()->OnPlayAudioFrame(&f, "u1");
       }},
      {"audioMixed",
       [](RecordingZELKCore* e) {
         std::vector<uint8_t> b;
         zelk::ZELKCoreAudioFrame f = AudioFrame(&b, 2);
         e->audio_frame_callback()->OnMixedPlayAudioFrame(&f);
       }},
      {"audioCustom",
       [](RecordingZELKCore* e) {
         std::vector<uint8_t> b;
         zelk::ZELKCoreAudioFrame f = AudioFrame(&b, 2);
         e->audio_frame_callback()->OnCustomAudioRenderingFrame(&f);
       }},
      {"audioNull",
       [](RecordingZELKCore* e) {
         // Passes a null frame to the five audio callbacks in turn, so one event covers the null
         // case of each.
         zelk::ZELKCoreAudioFrameCallback* c = e->audio_frame_callback();
         c->OnCapturedRawAudioFrame(nullptr);
         c->OnLocalProcessedAudioFrame(nullptr);
         c->OnPlayAudioFrame(nullptr, "u1");
         c->OnMixedPlayAudioFrame(nullptr);
         c->OnCustomAudioRenderingFrame(nullptr);
       }},
      {"vt", [](RecordingZELKCore* e) { e->vt_callback()->OnVTResult(zelk::kZELKCoreVTResultNew, "{\"data\":1}", 0, ""); }},
      {"vtFailedBadBytes",
       [](RecordingZELKCore* e) { e->vt_callback()->OnVTResult(zelk::kZELKCoreVTResultFailed, nullptr, -2, "bad \xFF answer"); }},
      {"log", [](RecordingZELKCore* e) { e->log_callback()->OnLog("line \xE2\x82\xAC", 2, "ZELKCore"); }},
      {"logBad", [](RecordingZELKCore* e) { e->log_callback()->OnLog("bad \x80 line", 2, "ZELKCore"); }},
      {"logVerbose",
       [](RecordingZELKCore* e) {
         // Asks the callback first and sends its answer back as the log text: "verbose" for true,
         // "quiet" for false. The test thus sees the value that reached native code.
         e->log_callback()->OnLog(e->log_callback()->IsVerboseLogEnabled() ? "verbose" : "quiet", 0, "ZELKCore");
       }},
      {"musicStart", [](RecordingZELKCore* e) { e->music_observer()->OnStart(3, 0); }},
      {"musicProgress", [](RecordingZELKCore* e) { e->music_observer()->OnPlayProgress(3, 1500, 1LL << 33); }},
      {"musicComplete", [](RecordingZELKCore* e) { e->music_observer()->OnComplete(3, -1); }},
      {"playerState", [](RecordingZELKCore* e) { e->player_observer()->OnPlayerStateChanged(1, 3, 0, "opened"); }},
      {"playerStateNull", [](RecordingZELKCore* e) { e->player_observer()->OnPlayerStateChanged(1, 7, 5, nullptr); }},
      {"playerProgress", [](RecordingZELKCore* e) { e->player_observer()->OnPlayProgress(1, 10, 20); }},
      {"playerBuffer", [](RecordingZELKCore* e) { e->player_observer()->OnPlayBufferUpdated(1, 300); }},
      {"playerEvent", [](RecordingZELKCore* e) { e->player_observer()->OnPlayerEvent(1, 2, 1LL << 35, "seek \xC3"); }},
      {"playerStats",
       [](RecordingZELKCore* e) {
         // Filled by position with four different values, so swapped fields can be told apart.
         zelk::ZELKCoreMediaPlayerStats s{1, 2, 3, 4};
         e->player_observer()->OnPlayerMediaStats(1, s);
       }},
      {"playerStreamInfo",
       [](RecordingZELKCore* e) {
         // Also by position: the two flags differ, and so do the four numbers after them.
         zelk::ZELKCoreMediaPlayerStreamInfo i{true, false, 640, 360, 44100, 2};
         e->player_observer()->OnStreamInfo(1, i);
       }},
  };
  return *events;
}

// The Java sink's view of the frames a broadcaster hands it.
class CountingSink : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  // Keeps a plain pointer and doesn't own the inner sink, which must outlive this object.
  explicit CountingSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* inner) : inner_(inner) {}
  void OnFrame(const webrtc::VideoFrame& frame) override {
    // Counts before forwarding, whatever the inner sink does with the frame.
    ++frames;
    inner_->OnFrame(frame);
  }
  // Forwarded so that a caller gets the wrapped sink's answer rather than one from the wrapper.
  bool IsPreview() override { return inner_->IsPreview(); }
  // A plain int without a lock. It is written on the thread that delivers frames and read after
  // Run has joined that thread.
  int frames = 0;

 private:
  rtc::VideoSinkInterface<webrtc::VideoFrame>* const inner_;
};

// Makes a frame of one flat colour, with a fixed rotation of 90 degrees and a timestamp of 5000
// microseconds. Width and height are those of the stored buffer, before rotation, so a 64x36 frame
// is shown as 36x64.
webrtc::VideoFrame PatternFrame(int width, int height) {
  rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(width, height);
  // Fills stride times height, not width times height, as rows may be padded. The size_t cast
  // keeps the product from being computed as int.
  memset(buffer->MutableDataY(), 200, static_cast<size_t>(buffer->StrideY()) * height);
  // I420 chroma planes have half the rows, rounded up: height 36 gives 18 rows and height 35 also
  // gives 18. Plain division would leave the last row of an odd height unset.
  memset(buffer->MutableDataU(), 90, static_cast<size_t>(buffer->StrideU()) * ((height + 1) / 2));
  memset(buffer->MutableDataV(), 60, static_cast<size_t>(buffer->StrideV()) * ((height + 1) / 2));
  return webrtc::VideoFrame(buffer, webrtc::kVideoRotation_90, 5000);
}

}  // namespace

JNIEXPORT jlong JNICALL Java_org_zelk_webrtc_sdk_RecordingEngine_nativeCreate(JNIEnv*, jclass,
                                                                             jboolean managers) {
  // Lives to the end of the process, as the real engine does.
  zelk::ZELKCore* core = new RecordingZELKCore(managers != JNI_FALSE);
  // The address goes out as a zelk::ZELKCore pointer, the type Engine expects back. Going through
  // intptr_t first lets a 32-bit pointer widen cleanly to the 64-bit jlong.
  return static_cast<jlong>(reinterpret_cast<intptr_t>(core));
}

// Returns the engine's recorded calls as a Java string array, in the order TakeCalls gives them.
JNIEXPORT jobjectArray JNICALL Java_org_zelk_webrtc_sdk_RecordingEngine_nativeTakeCalls(
    JNIEnv* env, jclass, jlong engine) {
  std::vector<std::string> calls = Engine(engine)->TakeCalls();
  jclass string_class = env->FindClass("java/lang/String");
  jobjectArray array = env->NewObjectArray(static_cast<jsize>(calls.size()), string_class, nullptr);
  for (size_t i = 0; i < calls.size(); ++i) {
    // The records are printable ASCII.
    jstring s = env->NewStringUTF(calls[i].c_str());
    env->SetObjectArrayElement(array, static_cast<jsize>(i), s);
    // The array holds its own reference to the string. Dropping the local one in each round keeps
    // a long list from filling the reference table.
    env->DeleteLocalRef(s);
  }
  return array;
}

// Fires one event from the table by name, on the calling thread or on a short-lived native one,
// and returns after the callback has finished. An unknown name fires nothing and returns false.
JNIEXPORT jboolean JNICALL Java_org_zelk_webrtc_sdk_RecordingEngine_nativeFire(
    JNIEnv* env, jclass, jlong engine, jstring j_event, jboolean on_native_thread) {
  const char* chars = env->GetStringUTFChars(j_event, nullptr);
  std::string name(chars);
  // The text has been copied into name, so the JNI buffer can be released before the event runs.
  env->ReleaseStringUTFChars(j_event, chars);
  auto it = Events().find(name);
  if (it == Events().end()) return JNI_FALSE;
  RecordingZELKCore* core = Engine(engine);
  // Capturing by reference is fine here because Run doesn't return before the task is done.
  Run(on_native_thread != JNI_FALSE, [&] { it->second(core); });
  return JNI_TRUE;
}

// Asks the metrics provider repeatedly, from several threads if wanted, and checks that the
// answers agree. With 4 threads and 100 rounds, 400 answers are compared. The result is the common
// answer, or a fixed text if one differed.
JNIEXPORT jstring JNICALL Java_org_zelk_webrtc_sdk_RecordingEngine_nativeAskMetrics(
    JNIEnv* env, jclass, jlong engine, jint threads, jint rounds) {
  zelk::ZELKCoreDeviceMetricsProvider* metrics = Engine(engine)->metrics();
  std::string first;
  std::mutex mutex;
  bool all_same = true;
  auto ask = [&] {
    for (int r = 0; r < rounds; ++r) {
      // The seven values are read before the lock is taken, so the calls of different threads can
      // overlap; only the comparison is serialized.
      std::string answer = std::to_string(metrics->GetAppCpu()) + "," +
                           std::to_string(metrics->GetAppMemUsage()) + "," +
                           std::to_string(metrics->GetSysCpu()) + "," +
                           std::to_string(metrics->GetMemUsage()) + "," +
                           std::to_string(metrics->GetWifiStrength()) + "," +
                           metrics->GetNetworkType() + "," +
                           metrics->GetVideoRenderStates("u1", 2);
      std::lock_guard<std::mutex> lock(mutex);
      // An empty string means that no answer has come yet. A real answer is never empty, as it has
      // at least its six commas.
      if (first.empty()) first = answer;
      if (answer != first) all_same = false;
    }
  };
  // Zero or fewer threads means asking on the calling Java thread, which is already attached,
  // whereas the workers start as plain native threads.
  if (threads <= 0) {
    ask();
  } else {
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) workers.emplace_back(ask);
    // The join must come before first and all_same are read below without the lock, and before
    // these locals, which the workers use by reference, go away.
    for (std::thread& t : workers) t.join();
  }
  // With no rounds at all nothing is compared and the result is an empty string.
  return env->NewStringUTF(all_same ? first.c_str() : "differing answers");
}

// Hands a single frame to the sink behind the address and returns that sink's preview flag. The
// sink is neither owned nor freed here.
JNIEXPORT jboolean JNICALL Java_org_zelk_webrtc_sdk_RecordingEngine_nativeDeliverFrame(
    JNIEnv*, jclass, jlong address, jint width, jint height, jboolean on_native_thread) {
  auto* sink = reinterpret_cast<rtc::VideoSinkInterface<webrtc::VideoFrame>*>(address);
  bool preview = false;
  Run(on_native_thread != JNI_FALSE, [&] {
    sink->OnFrame(PatternFrame(width, height));
    // Asked on the same thread as the frame, so the flag lookup is tried from a native thread as
    // well. Run waits for the task, so the value is set before it is returned.
    preview = sink->IsPreview();
  });
  return preview ? JNI_TRUE : JNI_FALSE;
}

// Sends frames through a real broadcaster to the given sink and returns how many reached it,
// counted by the wrapper.
JNIEXPORT jint JNICALL Java_org_zelk_webrtc_sdk_RecordingEngine_nativeBroadcast(
    JNIEnv*, jclass, jlong address, jboolean muted, jint frames) {
  CountingSink sink(reinterpret_cast<rtc::VideoSinkInterface<webrtc::VideoFrame>*>(address));
  rtc::VideoBroadcaster broadcaster;
  rtc::VideoSinkWants wants;
  // With black_frames set the broadcaster delivers a black frame in place of the real one, so
  // muted frames still reach the sink and are counted.
  wants.black_frames = muted != JNI_FALSE;
  broadcaster.AddOrUpdateSink(&sink, wants);
  // The sink is registered on the calling thread, but the frames arrive from a native one.
  Run(true, [&] {
    for (int i = 0; i < frames; ++i) broadcaster.OnFrame(PatternFrame(64, 36));
  });
  // Unregisters the sink before both locals are destroyed, so the broadcaster holds no pointer to
  // it at the end.
  broadcaster.RemoveSink(&sink);
  return sink.frames;
}

// Fires an event on a native thread that stays alive for linger_ms afterwards, and returns at once
// without waiting for the callback. A caller that needs the result has to wait for it by other
// means.
JNIEXPORT void JNICALL Java_org_zelk_webrtc_sdk_RecordingEngine_nativeFireOnLingeringThread(
    JNIEnv* env, jclass, jlong engine, jstring j_event, jint linger_ms) {
  const char* chars = env->GetStringUTFChars(j_event, nullptr);
  std::string name(chars);
  env->ReleaseStringUTFChars(j_event, chars);
  RecordingZELKCore* core = Engine(engine);
  // Outlives main on purpose: the VM must not wait for it.
  std::thread([core, name, linger_ms] {
    // Everything is captured by value, since the calling function may have returned by now. The
    // name must be in the table: at() throws for an unknown one, where nativeFire returns false.
    Events().at(name)(core);
    std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
  }).detach();
}
