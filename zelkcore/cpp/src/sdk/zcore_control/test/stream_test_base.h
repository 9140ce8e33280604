#ifndef SDK_ZCORE_CONTROL_TEST_STREAM_TEST_BASE_H_
#define SDK_ZCORE_CONTROL_TEST_STREAM_TEST_BASE_H_

#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "rtc_base/event.h"
#include "rtc_base/fake_clock.h"
#include "rtc_base/fake_clock_wait.h"
#include "rtc_base/ref_counted_object.h"
#include "net/mtr/mtr_client_manager.h"
#include "sdk/sdk_base/mrl_action_utils.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/sdk_base/mrl_report_channel.h"
#include "sdk/zcore_control/bean/mrl_stream_config_builder.h"
#include "sdk/zcore_control/mrl_stream.h"
#include "sdk/zcore_webrtc/mrl_peer_test_env.h"
#include "sdk/zcore_webrtc/mrl_webrtc_peer.h"
#include "sdk/zcore_webrtc/test/platform_media_server.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {
namespace test {

// One OnControlStream call.
struct ControlCall {
  bool audio_enable = false;
  bool video_enable = false;
  int profile = 0;
  bool audio_changed = false;
  bool video_changed = false;
  bool profile_changed = false;
  int audio_seq = 0;
  int video_seq = 0;
  int profile_seq = 0;
};

// Records what a stream tells its client, on the stream's thread, as short
// texts ("Start", "Stop:local", "Conn:Failed", "Control:AV-", "Audio:1",
// ...). `on_call`, when set, runs after each call is recorded: it may call
// back into the stream, as the room-level client does.
class StreamRecorder : public MrlStreamObserver {
 public:
  void OnFirstAudioFrame(const std::string& user_id) override { Add("FirstAudio:" + user_id); }
  void OnFirstVideoFrameDecoded(const std::string& user_id, int32_t stream_type, int32_t width,
                                int32_t height, int32_t elapsed_ms) override {
    Add("FirstVideo:" + user_id + ":" + std::to_string(stream_type) + ":" +
        std::to_string(width) + "x" + std::to_string(height) + ":" + std::to_string(elapsed_ms));
  }
  void OnSendFirstLocalVideoFrame(int32_t stream_type, int32_t value) override {
    Add("SentFirstVideo:" + std::to_string(stream_type) + ":" + std::to_string(value));
  }
  void OnSendFirstLocalAudioFrame() override { Add("SentFirstAudio"); }
  void OnUserVideoAvailable(const std::string&, int32_t, bool available) override {
    Add(std::string("Video:") + (available ? "1" : "0"));
  }
  void OnUserAudioAvailable(const std::string&, bool available) override {
    Add(std::string("Audio:") + (available ? "1" : "0"));
  }
  void OnRecvSEIMsg(const std::string&, const std::string& message, int32_t length) override {
    Add("SEI:" + message.substr(0, static_cast<size_t>(length)));
  }
  void OnVideoSwitch(const std::string&, bool enabled, bool) override {
    Add(std::string("VideoSwitch:") + (enabled ? "1" : "0"));
  }
  void OnStartStreamConnect(bool is_local, const std::string&, const MrlStreamInfo& info,
                            const std::string& offer, uint32_t sdp_session) override {
    offers.push_back(offer);
    sessions.push_back(sdp_session);
    infos.push_back(info);
    Add(is_local ? "Start" : "Start:remote");
  }
  void OnStopStreamConnect(const std::string&, bool is_local) override {
    Add(is_local ? "Stop:local" : "Stop:remote");
  }
  void OnControlStream(const std::string&, const std::string&, int32_t, bool audio_enable,
                       bool video_enable, int32_t profile, bool audio_changed, bool video_changed,
                       bool profile_changed, int32_t audio_seq, int32_t video_seq,
                       int32_t profile_seq) override {
    controls.push_back({audio_enable, video_enable, profile, audio_changed, video_changed,
                        profile_changed, audio_seq, video_seq, profile_seq});
    std::string flags = std::string(audio_changed ? "A" : "") + (video_changed ? "V" : "") +
                        (profile_changed ? "P" : "");
    Add("Control:" + flags);
  }
  void OnConnectionStateChanged(const std::string&, const std::string&, bool,
                                ConnectionState state, const std::string& address) override {
    addresses.push_back(address);
    Add(std::string("Conn:") + ConnectionStateName(static_cast<int>(state)));
  }

  bool Has(const std::string& call) const {
    for (const std::string& c : calls) {
      if (c == call) return true;
    }
    return false;
  }
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }
  void Clear() {
    calls.clear();
    controls.clear();
  }

  std::vector<std::string> calls;
  std::vector<ControlCall> controls;
  std::vector<std::string> offers;
  std::vector<uint32_t> sessions;
  std::vector<MrlStreamInfo> infos;
  std::vector<std::string> addresses;
  std::function<void(const std::string&)> on_call;

 private:
  void Add(const std::string& call) {
    calls.push_back(call);
    if (on_call) on_call(call);
  }
};

// The action records a stream reports, as the data channel would get them.
class ActionCapture : public MrlReportChannel {
 public:
  bool SendData(const std::string&) override { return true; }
  bool SendJsonData(const Json::Value& value) override {
    std::lock_guard<std::mutex> lock(mu_);
    actions_.push_back(value);
    return true;
  }
  std::vector<Json::Value> Named(const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Json::Value> out;
    for (const Json::Value& a : actions_) {
      if (a["action"].asString() == name) out.push_back(a);
    }
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<Json::Value> actions_;
};

struct StreamSetup {
  bool local = true;
  bool has_audio = true;
  bool has_video = true;
  bool audio_enable = true;
  bool video_enable = true;
  bool data_channel = true;
  std::string video_codec = "VP8";
  int simulcast = 1;
  int fps = 15;
  std::vector<MrlVideoInfo> layers = {{640, 360, 500}};
  // What the client hands on; none by default.
  MrlReportStatusManager* reports = nullptr;
  rtc::scoped_refptr<MtrClientManager> mtr;
  bool encoded_data = false;
  int stream_type = 0;  // 0 camera, 1 screen, 2 file
};

// Streams on the engine thread of a peer test environment, under a fake
// clock that the waits move about as fast as real time (the fixtures on
// the other side of loopback run in real time).
class StreamTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(env_.Start(&error)) << error;
    actions_ = rtc::scoped_refptr<MrlActionUtils>(new rtc::RefCountedObject<MrlActionUtils>());
    actions_->SetDataChannel(&capture_);
  }

  void TearDown() override {
    Run([this] {
      for (auto& s : streams_) s->Destroy();
      streams_.clear();
    });
    actions_->SetDataChannel(nullptr);
    server_.reset();
    server_factory_ = nullptr;
  }

  // Recorders live as long as the fixture: a stream still tells its
  // observer things while the fixture destroys it.
  StreamRecorder* NewRecorder() {
    recorders_.push_back(std::make_unique<StreamRecorder>());
    return recorders_.back().get();
  }

  rtc::scoped_refptr<MrlStream> MakeStream(const StreamSetup& setup, StreamRecorder* recorder,
                                           const std::string& id = "stream-1") {
    rtc::scoped_refptr<MrlStream> stream;
    Run([&] {
      MrlStreamConfigBuilder b;
      b.SetIsLocal(setup.local);
      b.SetHasAudio(setup.has_audio);
      b.SetHasVideo(setup.has_video);
      b.SetAudioEnable(setup.audio_enable);
      b.SetVideoEnable(setup.video_enable);
      b.SetSourceHasAudio(setup.has_audio);
      b.SetSourceHasVideo(setup.has_video);
      b.SetSourceAudioEnable(setup.audio_enable);
      b.SetSourceVideoEnable(setup.video_enable);
      b.SetSimulcastCount(setup.simulcast);
      b.SetStreamType(setup.stream_type);
      b.SetFps(setup.fps);
      b.SetAudioCodec("opus").SetVideoCodec(setup.video_codec).SetStreamId(id);
      b.SetSimulcastLayers(setup.layers);
      rtc::scoped_refptr<MrlStreamConfig> config = MrlStreamConfigBuilder::CreateConfig(b);
      config->data_channel = setup.data_channel;
      stream = MrlStream::Create("room@app", setup.local ? "me" : "them", config, setup.reports,
                                 actions_, nullptr, setup.mtr, setup.encoded_data, recorder,
                                 env_.thread());
      streams_.push_back(stream);
    });
    return stream;
  }

  // Runs `f` on the engine thread as a posted task, and waits for it. Not
  // an invoke: the engine thread serves invokes while it waits on the
  // platform's signaling thread (a local description being applied), and
  // one that closed the stream there would pull the connection from under
  // that call.
  void Run(const std::function<void()>& f) {
    rtc::Event done;
    env_.thread()->PostTask(RTC_FROM_HERE, [&] {
      f();
      done.Set();
    });
    done.Wait(rtc::Event::kForever);
  }
  template <class T>
  T Get(const std::function<T()>& f) {
    T value{};
    Run([&] { value = f(); });
    return value;
  }

  // Polls `cond` on the engine thread, letting fake time pass.
  bool Wait(const std::function<bool()>& cond, int max_ms = 20000) {
    return rtc::WaitWithFakeClock(
        clock_, [&] { return Get<bool>(cond); }, max_ms, 5, std::chrono::milliseconds(5));
  }
  void Pass(int ms) { Wait([] { return false; }, ms); }

  // A media server of our own platform, with the engine's media (so that
  // it decodes what it gets).
  void StartServer(webrtc::SeiObserver* sei = nullptr) {
    Run([this] { server_factory_ = ZcoreGlobalRtcResource::Instance(false)->pc_factory(); });
    PlatformMediaServer::Options server;
    server.sei_observer = sei;
    server_ = std::make_unique<PlatformMediaServer>(
        server_factory_, server, [this](const std::function<bool()>& cond, int max_ms) {
          return rtc::WaitWithFakeClock(clock_, cond, max_ms, 5, std::chrono::milliseconds(5));
        });
  }

  // Waits for the stream's offer of its current negotiation.
  bool WaitOffer(MrlStream* stream, StreamRecorder* recorder, std::string* offer) {
    bool got = Wait([&] {
      return !recorder->sessions.empty() && recorder->sessions.back() == stream->sdp_session();
    });
    if (got) *offer = Get<std::string>([&] { return recorder->offers.back(); });
    return got;
  }

  // The answer of our platform's server to `offer`.
  std::string ServerAnswer(const std::string& offer) {
    std::string answer, error;
    EXPECT_TRUE(server_->Answer(offer, &answer, &error)) << error;
    return answer;
  }

  // The answer of the media fixture (tests/service), with its session id.
  std::string FixtureAnswer(const std::string& offer, std::string* session) {
    Json::Value body;
    body["sdp"] = offer;
    Json::Value reply = env_.service().Control("media/offer", body);
    EXPECT_TRUE(reply["ok"].asBool()) << reply["error"].asString();
    if (session) *session = reply["session"].asString();
    return reply["sdp"].asString();
  }

  // The messages the fixture got on a session's channel with `method`.
  int FixtureMessages(const std::string& session, const std::string& method) {
    Json::Value body;
    body["session"] = session;
    body["method"] = method;
    return static_cast<int>(env_.service().Control("media/messages", body)["items"].size());
  }

  // Waits until the fixture has the session's channel open on its side too.
  bool FixtureChannelOpen(const std::string& session) {
    Json::Value body;
    body["what"] = "event";
    body["event"] = "open";
    body["session"] = session;
    body["count"] = 1;
    body["timeout_ms"] = 10000;
    return env_.service().Control("media/wait", body)["reached"].asBool();
  }

  void FixtureSend(const std::string& session, const std::string& method, const char* params) {
    Json::Value body;
    body["session"] = session;
    body["method"] = method;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::unique_ptr<Json::CharReader> parse(reader.newCharReader());
    std::string text(params);
    ASSERT_TRUE(parse->parse(text.data(), text.data() + text.size(), &body["params"], &errors));
    Json::Value reply = env_.service().Control("media/send", body);
    ASSERT_TRUE(reply["ok"].asBool()) << reply["error"].asString();
  }

  // The fake clock first: the threads read it until they stop.
  rtc::ScopedFakeClock clock_;
  PeerTestEnv env_;
  ActionCapture capture_;
  rtc::scoped_refptr<MrlActionUtils> actions_;
  rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> server_factory_;
  std::unique_ptr<PlatformMediaServer> server_;
  std::vector<std::unique_ptr<StreamRecorder>> recorders_;
  std::vector<rtc::scoped_refptr<MrlStream>> streams_;
};

}  // namespace test
}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_TEST_STREAM_TEST_BASE_H_
