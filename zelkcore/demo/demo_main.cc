// One side of the demo: one engine in one room for a fixed time, driven
// only through its public interface. Thirds of the run: camera and
// microphone; the media file through the player with music; the camera
// again with a shared screen of the application's frames. Numbered custom
// messages go out all along. Everything seen is written under --out for the
// checker, which judges; this program only reports what happened.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "demo_app_frames.h"
#include "demo_callback.h"
#include "demo_journal.h"
#include "demo_playout.h"
#include "demo_summary.h"
#include "demo_views.h"
#include "media/base/test_pattern_capturer.h"
#include "modules/audio_device/audio_device_impl.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore.h"

namespace zelk {
namespace demo {
namespace {

// Code counts phases from 0 to 2, while the journal, picture names and summary show 1 to 3.
// EnterPhase and Finish treat single indexes specially, so another count needs new cases in both.
constexpr int kPhases = 3;
constexpr int kCameraWidth = 640;
constexpr int kCameraHeight = 360;
constexpr int kCameraFps = 15;
constexpr int kMusicId = 1;
constexpr int kPlayerId = 1;
constexpr int32_t kCommandId = 1;
// A 30 s run sends at most 56 messages: each must go out before 28000 ms, and they lie at least
// 500 ms apart.
constexpr int kMessageEveryMs = 500;
// No message goes out this close to the end, so every one sent can arrive.
constexpr int kQuietTailMs = 2000;
// Start uses this limit twice in a row, for OnVTResult and then for OnEnterRoom, so the two waits
// can take up to 30 s. The run's clock goes on meanwhile, since it counts from the start time and
// not from the end of Start.
constexpr int kWaitMs = 15000;

const char* const kUsage =
    "usage: zelk_demo --user U --peer P --room R --app A --sig S --api-url URL\n"
    "  --out DIR [--seconds 30] [--start-epoch-ms T] [--first-to-leave] [--cut-peer-video]\n"
    "  [--report-url URL] [--media-file F] [--music-file F] [--tone-hz 440]\n"
    "  [--file-tone-hz 1000] [--music-tone-hz 1500] [--stats-interval-ms 2000]\n"
    "  [--ice-addresses A,B (127.0.0.1)] [--link-loss PERCENT --link-seed N]\n"
    "  [--log-level N (engine.log from this severity: 0 verbose, 1 info, 2 warning)]\n";

struct Options {
  std::map<std::string, std::string> values;
  bool first_to_leave = false;
  // The checker's own proof: this side stops showing the peer's camera
  // stream from the middle third on.
  bool cut_peer_video = false;

  // The fallback stands in only for a name that was not given; an option given with empty text
  // comes back empty.
  std::string Get(const std::string& name, const std::string& fallback = "") const {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
  // Here empty text does count as not given. Text that atoi cannot read as a number yields 0, not
  // the fallback.
  int Int(const std::string& name, int fallback) const {
    const std::string v = Get(name);
    return v.empty() ? fallback : std::atoi(v.c_str());
  }
};

// Two flags stand alone; any other option takes the next argument as its value, so "--seconds 60"
// is stored as "seconds" with "60". Unknown names are stored without complaint, and a repeated
// option keeps its last value.
bool Parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--first-to-leave") {
      options->first_to_leave = true;
      continue;
    }
    if (arg == "--cut-peer-video") {
      options->cut_peer_video = true;
      continue;
    }
    // Refuses a word without leading dashes and a last option that has no value after it.
    if (arg.rfind("--", 0) != 0 || i + 1 >= argc) return false;
    options->values[arg.substr(2)] = argv[++i];
  }
  // Checked after the whole command line is read, so the order of options does not matter. A
  // required option with an empty value is refused like a missing one.
  for (const char* required : {"user", "peer", "room", "app", "sig", "api-url", "out"}) {
    if (options->Get(required).empty()) return false;
  }
  return true;
}

// Polls `done` every 20 ms for at most `timeout_ms`.
template <class F>
bool WaitFor(F done, int timeout_ms) {
  // The steady clock keeps the limit right even if the wall clock is set meanwhile. The condition
  // is tested before the deadline, so one that already holds succeeds even with a timeout of 0.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The callbacks named `name` so far, and the last one's arguments.
int Seen(const Journal& journal, const std::string& name, Json::Value* last = nullptr) {
  // Searches a copy of the whole callback list, so engine threads can append during the walk. When
  // nothing matches, `last` stays untouched, and a caller that passed a null value can tell "never
  // came" from an answer.
  int n = 0;
  for (const Json::Value& c : journal.List("callbacks")) {
    if (c["name"].asString() != name) continue;
    ++n;
    if (last) *last = c["args"];
  }
  return n;
}

// Runs one side from start to summary. Run calls Start, then loops every 20 ms to save pictures,
// switch phases, send messages and print, and ends with Leave and Finish. The hooks may run on
// engine threads, so what they share with the loop is atomic; the message counters and camera
// marks belong to the loop alone.
class Side {
 public:
  explicit Side(const Options& o)
      : o_(o),
        out_(o.Get("out")),
        seconds_(o.Int("seconds", 30)),
        start_epoch_ms_(o.Get("start-epoch-ms").empty()
                            ? EpochMs()
                            : std::atoll(o.Get("start-epoch-ms").c_str())),
        journal_(start_epoch_ms_),
        user_(o.Get("user")),
        peer_(o.Get("peer")),
        peer_big_(&phase_, kPhases),
        peer_sub_(&phase_, kPhases),
        player_view_(&phase_, kPhases),
        screen_view_(&phase_, kPhases),
        app_sent_(&phase_, kPhases) {}

  int Run();

 private:
  // Multiplies before dividing, in 64 bits, so rounding does not add up: 30 s gives 10000, 20000
  // and 30000, and 31 s gives 10333, 20666 and 31000.
  int64_t PhaseEndMs(int phase) const { return int64_t{seconds_} * 1000 * (phase + 1) / kPhases; }
  // Engine operations that return nothing are recorded with a null result, which keeps them in the
  // list with their time.
  void Record(const std::string& op, const Json::Value& result,
              Json::Value args = Json::Value(Json::objectValue)) {
    journal_.Call(op, result, std::move(args));
  }
  bool Start();
  void EnterPhase(int phase);
  void SavePictures(int phase);
  void Tick(int64_t now_ms);
  void PrintLine(int64_t now_ms);
  void Leave();
  void Finish();
  std::string State() const;

  // Only a reference, so the options must outlive this object; main declares them first.
  const Options& o_;
  const std::string out_;
  const int seconds_;
  // Must stay declared before journal_, because members are initialized in declaration order and
  // the journal is built from this value.
  const int64_t start_epoch_ms_;
  Journal journal_;
  const std::string user_, peer_;
  // Holds -1 before the first phase and again after the last. The counting views got its address
  // in the constructor, and the on_video hook reads it too, so a store here reaches them without
  // further calls.
  std::atomic<int> phase_{-1};
  std::atomic<bool> peer_present_{false};
  std::atomic<bool> peer_left_{false};
  FILE* engine_log_ = nullptr;
  std::unique_ptr<DemoCallback> callback_;
  ZELKCore* engine_ = nullptr;
  // The audio device is given only a raw pointer to this factory, so it is kept here and not as a
  // local of Start.
  std::unique_ptr<webrtc::TaskQueueFactory> task_queue_factory_;
  AlignedPlayout* playout_ = nullptr;  // owned by the audio device
  std::unique_ptr<rtc::Thread> capture_thread_;
  rtc::scoped_refptr<cricket::TestPatternCapturer> camera_;
  CountingView peer_big_, peer_sub_, player_view_, screen_view_, app_sent_;
  std::unique_ptr<AppFrames> app_frames_;
  // Camera frames made per phase, each taken as the difference between the camera's counter and
  // camera_mark_. The middle entry stays 0, as the media file is the source then.
  int camera_frames_[kPhases] = {};
  int camera_mark_ = 0;
  int next_message_ = 1;
  int next_dc_ = 1;
  // Times count from the shared start and are negative before it. With zero as the first due time,
  // no message, data or status line goes out early when the start lies in the future.
  int64_t next_message_ms_ = 0;
  int64_t next_dc_ms_ = 0;
  int64_t next_line_ms_ = 0;
  bool entered_ = false;
  Json::Value pictures_{Json::arrayValue};
  int64_t exit_call_ms_ = -1;
};

// Returns false only when the playout file cannot be made or the engine does not initialize. A
// failed VT request or a refused room still returns true with entered_ false, so the run goes on
// and shows how the engine behaves outside a room.
bool Side::Start() {
  mkdir(out_.c_str(), 0755);
  engine_log_ = std::fopen((out_ + "/engine.log").c_str(), "w");
  callback_ = std::make_unique<DemoCallback>(&journal_, engine_log_);
  // Connects the peer's streams to views as they become available. Other users and the end of a
  // stream are passed over.
  callback_->on_video = [this](const std::string& user, int type, bool available) {
    if (user != peer_ || !available) return;
    // A cut camera stream stays cut when the peer publishes it anew.
    if (o_.cut_peer_video && type == kZELKCoreVideoStreamBig && phase_.load() >= 1) return;
    // The sub stream has its own view; any other type goes to the big one.
    CountingView* view = type == kZELKCoreVideoStreamSub ? &peer_sub_ : &peer_big_;
    Json::Value args;
    args["user"] = user;
    args["stream_type"] = type;
    Record("StartRemoteView", engine_->StartRemoteView(user.c_str(), type, view), args);
  };
  callback_->on_remote_leave = [this](const std::string& user) {
    if (user == peer_) peer_left_ = true;
  };

  // Gives the view the journal's clock, so frame counters carry times on the same scale as journal
  // entries.
  peer_big_.ReadCounters([this] { return journal_.Now(); });

  // The hooks are set before this and the callback is registered after it, so a hook never runs
  // without its target or with a null engine_.
  engine_ = CreateZELKCoreInstance();
  engine_->SetLogCallback(callback_.get());
  // Without this option the engine keeps its own level.
  if (!o_.Get("log-level").empty()) {
    engine_->SetLogLevel(o_.Int("log-level", 2));
    Record("SetLogLevel", o_.Int("log-level", 2));
  }
  engine_->SetCallback(callback_.get());
  engine_->SetDeviceMetricsProvider(callback_.get());

  // The service's endpoints instead of the built-in ones.
  Json::Value config;
  config["zelk.global.config"]["api_url"] = o_.Get("api-url");
  config["zelk.global.config"]["api_url_backup"] = o_.Get("api-url");
  // The microphone is a steady test tone: noise suppression would take it
  // for noise, and gain control would change what the other side measures.
  config["zelk.audio.config"]["aec"] = false;
  config["zelk.audio.config"]["ns"] = false;
  config["zelk.audio.config"]["agc"] = false;
  if (!o_.Get("report-url").empty()) {
    config["zelk.global.config"]["sdk_domain"] = o_.Get("report-url");
  }
  Json::StreamWriterBuilder writer;
  // Empty indentation makes the writer put the whole document on one line.
  writer["indentation"] = "";
  Record("CallExperimentalAPI",
         engine_->CallExperimentalAPI(Json::writeString(writer, config).c_str()));

  // The virtual device: the microphone is a tone, the playout a file.
  std::string error;
  std::unique_ptr<AlignedPlayout> playout =
      AlignedPlayout::Create(out_ + "/playout.wav", start_epoch_ms_, &error);
  if (!playout) {
    std::fprintf(stderr, "[%s] cannot write the playout: %s\n", user_.c_str(), error.c_str());
    return false;
  }
  // Taken before the unique_ptr is moved into the audio device below, after which `playout` is
  // null. The status line reads the level through this pointer.
  playout_ = playout.get();
  task_queue_factory_ = webrtc::CreateDefaultTaskQueueFactory();
  auto option = std::make_unique<ZELKCoreMediaOption>();
  option->adm = webrtc::CreateVirtualAudioDeviceModule(
      task_queue_factory_.get(),
      webrtc::CreateSineCapturer(AlignedPlayout::kRate, 1, o_.Int("tone-hz", 440), 8000),
      std::move(playout));
  option->audio_encoder_factory = webrtc::CreateBuiltinAudioEncoderFactory();
  option->audio_decoder_factory = webrtc::CreateBuiltinAudioDecoderFactory();
  option->video_encoder_factory = webrtc::CreateBuiltinVideoEncoderFactory();
  option->video_decoder_factory = webrtc::CreateBuiltinVideoDecoderFactory();
  ZELKCoreGlobalConfig global;
  global.device = "zelk-demo";
  global.platform = ZELKCoreGlobalConfig::kPlatformLinux;
  global.version = "demo";
  global.ua = "zelk-demo";
  // The audio device, the codec factories and the identity fields all have to be filled in before
  // this call. On failure Run still writes a summary, then exits with 1.
  const bool initialized = engine_->Initialize(&global, option.get());
  Record("Initialize", initialized);
  if (!initialized) return false;

  // Candidates on loopback only (or on the addresses of the test's network
  // namespace): the run never leaves the machine. A test may also lose
  // media on a seeded simulated link under each connection.
  ZcoreGlobalRtcResource* resources = ZcoreGlobalRtcResource::Instance(false);
  if (resources && resources->pc_factory()) {
    webrtc::PeerConnectionFactoryInterface::Options factory_options;
    const std::string addresses = o_.Get("ice-addresses", "127.0.0.1");
    // Splits at commas and skips empty parts. For "A,B" begin goes 0, 2, 4 and yields A and B; for
    // "A," the second part has end equal to begin and is dropped.
    for (size_t begin = 0; begin <= addresses.size();) {
      size_t end = addresses.find(',', begin);
      if (end == std::string::npos) end = addresses.size();
      if (end > begin) {
        factory_options.network_allow_list.push_back(addresses.substr(begin, end - begin));
      }
      begin = end + 1;
    }
    factory_options.link_loss_percent_for_testing = o_.Int("link-loss", 0);
    factory_options.link_seed_for_testing = static_cast<uint64_t>(o_.Int("link-seed", 1));
    resources->pc_factory()->SetOptions(factory_options);
    // Records the values as applied, defaults included, so the summary shows what the run really
    // used.
    Json::Value set(Json::objectValue);
    set["ice_addresses"] = addresses;
    set["link_loss_percent"] = factory_options.link_loss_percent_for_testing;
    set["link_seed"] = Json::UInt64(factory_options.link_seed_for_testing);
    Record("SetFactoryOptions", set);
  } else {
    Record("SetFactoryOptions", "no peer-connection factory");
  }

  Record("SetDefaultStreamRecvMode", engine_->SetDefaultStreamRecvMode(true, true));
  engine_->EnableAudioVolumeEvaluation(500, false);
  Record("EnableAudioVolumeEvaluation", Json::nullValue);
  ZELKCoreVideoEncParam camera_params;
  camera_params.videoWidth = kCameraWidth;
  camera_params.videoHeight = kCameraHeight;
  camera_params.videoFps = kCameraFps;
  camera_params.videoBitrate = 600;
  engine_->SetVideoEncoderParam(&camera_params);
  engine_->SetSubStreamEncoderParam(&camera_params);
  Record("SetVideoEncoderParam", Json::nullValue);

  capture_thread_ = rtc::Thread::Create();
  capture_thread_->SetName("demo_camera", nullptr);
  capture_thread_->Start();
  camera_ = rtc::scoped_refptr<cricket::TestPatternCapturer>(
      new rtc::RefCountedObject<cricket::TestPatternCapturer>(kCameraWidth, kCameraHeight));
  // The preview is set up while the camera is still idle; frames begin when EnterPhase(0) starts
  // it.
  Record("StartLocalPreview", engine_->StartLocalPreview(camera_.get(), nullptr));
  engine_->StartLocalAudio(1);
  Record("StartLocalAudio", Json::nullValue);

  ZELKCoreVTParams vt;
  // Named copies, because the parameter structs below hold only char pointers into them. They must
  // live through both RequestVT and EnterRoom.
  const std::string app = o_.Get("app"), room = o_.Get("room"), sig = o_.Get("sig");
  vt.appId = app.c_str();
  vt.roomId = room.c_str();
  vt.userId = user_.c_str();
  vt.userSig = sig.c_str();
  const int32_t vt_result = engine_->RequestVT(&vt, callback_.get());
  Record("RequestVT", vt_result);
  // Filled by Seen with the arguments of the latest OnVTResult. The room is not tried when the
  // request is refused, no answer comes within 15 s, or the answer is of the failed type.
  Json::Value vt_outcome;
  if (vt_result != 0 ||
      !WaitFor([&] { return Seen(journal_, "OnVTResult", &vt_outcome) > 0; }, kWaitMs) ||
      vt_outcome["type"].asInt() == kZELKCoreVTResultFailed) {
    std::printf("[%s] no VT result\n", user_.c_str());
    return true;
  }

  ZELKCoreRoomParams params;
  params.appId = app.c_str();
  params.roomId = room.c_str();
  params.userId = user_.c_str();
  params.role = ZELKCoreRoomParams::kRoleAnchor;
  // When the call began: a benchmark times the first remote frame from here.
  Json::Value enter_args;
  // The journal stamps EnterRoom only after it has returned, so the time before the call has to be
  // kept as an argument.
  enter_args["called_ms"] = Json::Int64(journal_.Now());
  const int32_t enter = engine_->EnterRoom(&params);
  Record("EnterRoom", enter, enter_args);
  // Stays null when the call was refused or no callback came, and the line printed below then says
  // "never".
  Json::Value entered;
  if (enter == 0 &&
      WaitFor([&] { return Seen(journal_, "OnEnterRoom", &entered) > 0; }, kWaitMs) &&
      entered["result"].asInt() >= 0) {
    entered_ = true;
  }
  std::printf("[%s] EnterRoom %d, OnEnterRoom %s\n", user_.c_str(), enter,
              entered.isNull() ? "never" : std::to_string(entered["result"].asInt()).c_str());
  Json::Value mute_args;
  mute_args["stream_type"] = 0;
  mute_args["mute"] = false;
  // Reached whether or not the room was entered, so after a refused entry these results show the
  // engine's answers outside a room.
  Record("MuteLocalVideo", engine_->MuteLocalVideo(kZELKCoreVideoStreamBig, false), mute_args);
  engine_->MuteLocalAudio(false);
  Record("MuteLocalAudio", Json::nullValue, mute_args);
  Record("CreateDataChannel", engine_->CreateDataChannel());
  return true;
}

// Switches the sources this side sends, and stores the new phase only once the switch is done.
void Side::EnterPhase(int phase) {
  if (phase == 0) {
    camera_->Start(capture_thread_.get(), kCameraFps);
    // Frames counted up to here do not belong to the phase; later readings of the counter subtract
    // this mark.
    camera_mark_ = camera_->frames_captured();
  }
  if (phase == 1) {
    if (o_.cut_peer_video) {
      // From here on the peer's camera stream is no longer shown, while the
      // peer is surely in the room.
      Json::Value args;
      args["user"] = peer_;
      args["stream_type"] = 0;
      engine_->StopRemoteView(peer_.c_str(), kZELKCoreVideoStreamBig);
      Record("StopRemoteView", Json::nullValue, args);
    }
    // The file replaces the camera; the music goes out beside the microphone.
    camera_->Stop();
    ZELKCoreMediaPlayerManager* players = engine_->GetMediaPlayerManager();
    ZELKCoreAudioEffectManager* effects = engine_->GetAudioEffectManager();
    if (players) {
      // The observer is set before Open, so the first state change of the player is not missed.
      Record("MediaPlayer.SetObserver", players->SetObserver(callback_.get()));
      Record("SetVideoView", players->SetVideoView(kPlayerId, &player_view_));
      ZELKCoreMediaPlayerSource source;
      source.playerId = kPlayerId;
      source.path = o_.Get("media-file");
      source.loopCount = -1;
      source.publish = true;
      source.videoEncodeWidth = kCameraWidth;
      source.videoEncodeHeight = kCameraHeight;
      source.videoEncodeFps = kCameraFps;
      source.videoEncodeBitrate = 600;
      Record("MediaPlayer.Open", players->Open(source));
      // Only the other side's copy is to be heard in this side's playout.
      Record("MediaPlayer.SetAudioPlayoutVolume", players->SetAudioPlayoutVolume(kPlayerId, 0));
    } else {
      Record("GetMediaPlayerManager", "null");
    }
    if (effects) {
      ZELKCoreAudioMusicParam music;
      music.musicId = kMusicId;
      music.musicSourcePath = o_.Get("music-file");
      // A short file that loops for as long as the phase lasts.
      music.shortFile = true;
      music.publish = true;
      // Registered before playing starts, so that OnStart can reach the callback object.
      effects->SetMusicObserver(kMusicId, callback_.get());
      effects->StartPlayMusic(music);
      Record("StartPlayMusic", Json::nullValue);
      effects->SetMusicPlayoutVolume(kMusicId, 0);
      Record("SetMusicPlayoutVolume", Json::nullValue);
    } else {
      Record("GetAudioEffectManager", "null");
    }
  }
  if (phase == 2) {
    ZELKCoreMediaPlayerManager* players = engine_->GetMediaPlayerManager();
    ZELKCoreAudioEffectManager* effects = engine_->GetAudioEffectManager();
    // The player and the music end before the camera returns, so the two video sources do not
    // compete for the big stream.
    if (players) Record("MediaPlayer.Stop", players->Stop(kPlayerId));
    if (effects) {
      effects->StopPlayMusic(kMusicId);
      Record("StopPlayMusic", Json::nullValue);
    }
    // Stopping the player ended the camera stream: the camera comes back as
    // a new preview, published with the microphone again.
    camera_->Start(capture_thread_.get(), kCameraFps);
    camera_mark_ = camera_->frames_captured();
    Record("StartLocalPreview", engine_->StartLocalPreview(camera_.get(), nullptr));
    Json::Value unmute;
    unmute["stream_type"] = 0;
    unmute["mute"] = false;
    Record("MuteLocalVideo", engine_->MuteLocalVideo(kZELKCoreVideoStreamBig, false), unmute);
    engine_->StartLocalAudio(1);
    Record("StartLocalAudio", Json::nullValue);
    engine_->MuteLocalAudio(false);
    Record("MuteLocalAudio", Json::nullValue, unmute);
    // The sub stream is set up for the application's own frames first; the thread of frames starts
    // last, once there is somewhere to send them.
    engine_->EnableCustomVideoCapture(kZELKCoreVideoStreamSub, true, nullptr);
    Record("EnableCustomVideoCapture", Json::nullValue);
    engine_->StartScreenCapture(kZELKCoreVideoStreamSub, nullptr, nullptr, &screen_view_);
    Record("StartScreenCapture", Json::nullValue);
    // The callback counts in app_sent_, from which Finish takes the sub stream's sent frames.
    app_frames_ = std::make_unique<AppFrames>(engine_, kZELKCoreVideoStreamSub,
                                              [this] { app_sent_.Count(); });
    app_frames_->Start();
  }
  // Stored last: until the sources have switched, phase_ still names the previous phase.
  phase_ = phase;
  Json::Value item;
  item["phase"] = phase + 1;
  journal_.Add("phase_changes", item);
}

// Saves one picture per peer stream and notes it in pictures_, which only the main loop touches.
// For phase index 0 and a peer named B the files are phase1_B_big.png and phase1_B_sub.png. It has
// to run before the next phase's frames replace the last one.
void Side::SavePictures(int phase) {
  const struct {
    CountingView* view;
    const char* stream;
  } views[] = {{&peer_big_, "big"}, {&peer_sub_, "sub"}};
  for (const auto& v : views) {
    const std::string name =
        "phase" + std::to_string(phase + 1) + "_" + peer_ + "_" + v.stream + ".png";
    int width = 0, height = 0;
    Json::Value item;
    item["phase"] = phase + 1;
    item["user"] = peer_;
    item["stream"] = v.stream;
    // Only a frame of this phase counts: a frozen stream shows no picture.
    const bool fresh = v.view->frames_per_phase()[phase] > 0;
    // The save is tried only for a fresh frame. An empty name means there was no such frame or
    // that writing failed; without a fresh frame width and height stay 0.
    item["file"] = fresh && v.view->SaveLastFrame(out_ + "/" + name, &width, &height) ? name : "";
    item["width"] = width;
    item["height"] = height;
    item["t_ms"] = Json::Int64(journal_.Now());
    pictures_.append(item);
  }
}

void Side::Tick(int64_t now_ms) {
  // Outside a room the messages still go to the engine: its refusals are
  // part of what the run shows.
  if (now_ms >= next_message_ms_ && (peer_present_.load() || !entered_) &&
      now_ms < int64_t{seconds_} * 1000 - kQuietTailMs) {
    // Counted from now and not from the planned time, so a stall delays the messages and never
    // causes a burst.
    next_message_ms_ = now_ms + kMessageEveryMs;
    const std::string text = user_ + "#" + std::to_string(next_message_);
    const bool ok = engine_->SendCustomCmdMsg(kCommandId, text.c_str(),
                                              static_cast<int32_t>(text.size()), true, true);
    Json::Value item;
    item["cmd"] = kCommandId;
    // The number moves on even when the engine refused the message, so numbers are not reused;
    // `ok` tells the two cases apart. The first text of user A is "A#1".
    item["n"] = next_message_++;
    item["text"] = text;
    item["ok"] = ok;
    journal_.Add("messages_sent", item);
  }
  // Unlike the numbered messages, this needs a room but no peer, and it goes on through the quiet
  // tail.
  if (now_ms >= next_dc_ms_ && entered_) {
    next_dc_ms_ = now_ms + 2000;
    const std::string text = "demo data " + user_ + " " + std::to_string(next_dc_++);
    Json::Value item;
    item["text"] = text;
    item["result"] = engine_->SendDataByDC(text.c_str(), static_cast<int32_t>(text.size()));
    journal_.Add("data_sent", item);
  }
}

std::string Side::State() const {
  if (exit_call_ms_ >= 0) return "leaving";
  if (!entered_) return "not-in-room";
  return peer_present_.load() ? "in-room+peer" : "in-room";
}

void Side::PrintLine(int64_t now_ms) {
  // One copy serves the whole line, so its figures come from a single reading.
  const LastStatistics s = callback_->last_statistics();
  std::printf(
      "[%s] t=%3llds phase=%d state=%s fps %s/big=%d %s/sub=%d level=%d/%d "
      "send=%dkbit/s recv=%dkbit/s loss=%u/%u%% rtt=%ums callbacks=%d\n",
      user_.c_str(), static_cast<long long>(now_ms / 1000), phase_.load() + 1, State().c_str(),
      peer_.c_str(), peer_big_.fps(), peer_.c_str(), peer_sub_.fps(), callback_->peak_volume(),
      playout_ ? playout_->level() : 0, s.send_kbps, s.recv_kbps, s.upload_loss, s.download_loss,
      s.rtt, journal_.callbacks());
  std::fflush(stdout);
}

// Shuts down from the sources inward: application frames, screen capture, camera, room, data
// channel, engine. The frames stop first because their sender still uses the engine.
void Side::Leave() {
  if (app_frames_) app_frames_->Stop();
  engine_->StopScreenCapture();
  Record("StopScreenCapture", Json::nullValue);
  // Read before the camera stops. The mark dates from the camera's restart in the last phase, so
  // frames of the first phase are not counted again.
  camera_frames_[kPhases - 1] = camera_->frames_captured() - camera_mark_;
  camera_->Stop();
  // The second side stays until it has seen the first one go.
  if (!o_.first_to_leave && entered_) {
    // The flag is set by the on_remote_leave hook. After 5 s this side leaves anyway, so a peer
    // that hangs cannot hold it.
    const bool seen = WaitFor([this] { return peer_left_.load(); }, 5000);
    std::printf("[%s] %s\n", user_.c_str(),
                seen ? "saw the peer leave" : "the peer did not leave within 5 s");
  }
  // Taken before the call, since the journal stamps ExitRoom only once it has returned.
  exit_call_ms_ = journal_.Now();
  engine_->ExitRoom();
  Record("ExitRoom", Json::nullValue);
  // The result is not looked at: without the callback the shutdown goes on after 5 s.
  WaitFor([this] { return Seen(journal_, "OnExitRoom") > 0; }, 5000);
  engine_->DestroyDataChannel();
  Record("DestroyDataChannel", Json::nullValue);
  engine_->UnInitialize();
  Record("UnInitialize", Json::nullValue);
}

// Builds the summary from members and the journal without calling the engine, so it also works
// after a failed Start. Such a run shows entered as false and exit_call_ms as -1.
void Side::Finish() {
  Json::Value s(Json::objectValue);
  s["user"] = user_;
  s["peer"] = peer_;
  s["room"] = o_.Get("room");
  s["app"] = o_.Get("app");
  s["seconds"] = seconds_;
  s["start_epoch_ms"] = Json::Int64(start_epoch_ms_);
  s["first_to_leave"] = o_.first_to_leave;
  s["exit_call_ms"] = Json::Int64(exit_call_ms_);
  s["stats_interval_ms"] = o_.Int("stats-interval-ms", 2000);
  s["entered"] = entered_;
  s["tones"]["mic_hz"] = o_.Int("tone-hz", 440);
  // The tones of the file and the music are only passed on to the summary; of the three, only the
  // microphone's tone is generated here.
  s["tones"]["file_hz"] = o_.Int("file-tone-hz", 1000);
  s["tones"]["music_hz"] = o_.Int("music-tone-hz", 1500);
  for (int p = 0; p < kPhases; ++p) {
    Json::Value phase;
    phase["index"] = p + 1;
    // Each phase starts where the one before ends: in a 30 s run the second goes from 10000 to
    // 20000.
    phase["start_ms"] = Json::Int64(p == 0 ? 0 : PhaseEndMs(p - 1));
    phase["end_ms"] = Json::Int64(PhaseEndMs(p));
    phase["big"] = p == 1 ? "file" : "camera";
    phase["sub"] = p == 2 ? "app" : "";
    phase["audio"] = p == 1 ? "mic+file+music" : "mic";
    s["phases"].append(phase);
  }
  // What this side put into the engine, per stream and phase.
  const std::vector<int> player = player_view_.frames_per_phase();
  const std::vector<int> app = app_sent_.frames_per_phase();
  for (int p = 0; p < kPhases; ++p) {
    // The middle phase counts the player's frames, the other two the camera's.
    s["frames_sent"]["big"].append(p == 1 ? player[p] : camera_frames_[p]);
    s["frames_sent"]["sub"].append(app[p]);
  }
  for (int n : peer_big_.frames_per_phase()) s["frames_received"][peer_]["big"].append(n);
  for (int n : peer_sub_.frames_per_phase()) s["frames_received"][peer_]["sub"].append(n);
  // Each frame of the peer's camera stream: [t_ms, phase (1-based), counter].
  s["counters"][peer_]["big"] = Json::Value(Json::arrayValue);
  // A frame with counter 87 that was read at 12345 ms in the second phase becomes [12345, 2, 87].
  for (const CountingView::CounterRead& c : peer_big_.counters()) {
    Json::Value item(Json::arrayValue);
    item.append(Json::Int64(c.t_ms));
    item.append(c.phase + 1);
    item.append(c.counter);
    s["counters"][peer_]["big"].append(item);
  }
  s["pictures"] = pictures_;
  s["wav"]["file"] = "playout.wav";
  s["wav"]["rate"] = AlignedPlayout::kRate;
  s["wav"]["starts_at_ms"] = 0;
  s["notes"].append(
      "SEI messages are not checked: the service's media relay re-encodes the video, so SEI, "
      "FEC and simulcast layers do not cross it; numbered custom commands are checked instead.");
  s["notes"].append(
      "The local playout of the player and the music is at volume 0, so the tones in this "
      "side's WAV come from the other side.");
  // A single copy for all lists, so they show the same moment even if an engine thread still adds
  // entries.
  const Json::Value lists = journal_.Snapshot();
  for (const char* name : {"calls", "callbacks", "statistics", "messages_sent",
                           "messages_received", "data_sent", "volumes", "network_quality",
                           "phase_changes"}) {
    // A list that never got an entry is written as an empty array, so every name is present in the
    // summary.
    s[name] = lists.isMember(name) ? lists[name] : Json::Value(Json::arrayValue);
  }
  WriteSummary(out_, s);
}

// Returns 1 only when Start fails. A run that never got into the room still returns 0, as judging
// is left to the checker.
int Side::Run() {
  const bool started = Start();
  if (!started) {
    Finish();
    DestroyZELKCoreInstance();
    return 1;
  }
  const int64_t end_ms = int64_t{seconds_} * 1000;
  // Index of the last phase whose pictures are saved; -1 means none yet.
  int saved_phase = -1;
  EnterPhase(0);
  while (true) {
    const int64_t now = journal_.Now();
    if (now >= end_ms) break;
    // Compares counts instead of keeping a flag, so a return is noticed: one enter and one leave
    // mean absent, two enters and one leave mean present.
    peer_present_ = Seen(journal_, "OnRemoteUserEnterRoom") > Seen(journal_, "OnRemoteUserLeaveRoom");
    // With 30 s, 9999 ms gives 0 and 10000 ms gives 1. The loop has already ended at end_ms, so
    // the result stays below kPhases.
    const int phase = static_cast<int>(now * kPhases / end_ms);
    // The last frame of a phase is kept just before the other side
    // switches its sources.
    if (saved_phase < phase - 1 || (now >= PhaseEndMs(saved_phase + 1) - 200 &&
                                    saved_phase + 1 < kPhases)) {
      // Normally reached 200 ms before a phase ends, at 9800 ms for the first of a 30 s run. The
      // other condition makes up for it when a slow pass skipped that window. It stands before
      // EnterPhase, so the picture is taken before this side switches.
      SavePictures(saved_phase + 1);
      ++saved_phase;
    }
    if (phase > phase_.load() && phase < kPhases) {
      // Must be read before EnterPhase(1) stops the camera and a later phase sets a new mark.
      if (phase_.load() == 0) camera_frames_[0] = camera_->frames_captured() - camera_mark_;
      EnterPhase(phase);
    }
    Tick(now);
    if (now >= next_line_ms_) {
      PrintLine(now);
      // Steps from the planned time, so lines keep to whole seconds; after a stall the missed ones
      // follow, one per pass.
      next_line_ms_ += 1000;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  while (saved_phase + 1 < kPhases) SavePictures(++saved_phase);
  // Leaving belongs to no phase, so the value goes back to what it was before the first one.
  phase_ = -1;
  Leave();
  Finish();
  // The instance goes before the log file is closed and before callback_ is destroyed, because the
  // engine holds the callback object, which writes to that file.
  DestroyZELKCoreInstance();
  engine_ = nullptr;
  if (engine_log_) std::fclose(engine_log_);
  std::printf("[%s] outputs in %s\n", user_.c_str(), out_.c_str());
  return 0;
}

}  // namespace
}  // namespace demo
}  // namespace zelk

// Exits with 2 for a bad command line; otherwise the code comes from Run.
int main(int argc, char** argv) {
  zelk::demo::Options options;
  if (!zelk::demo::Parse(argc, argv, &options)) {
    std::fputs(zelk::demo::kUsage, stderr);
    return 2;
  }
  // Keeps a reference to `options`, which is declared first and therefore destroyed last.
  zelk::demo::Side side(options);
  return side.Run();
}
