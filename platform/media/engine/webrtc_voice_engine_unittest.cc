#include "media/engine/webrtc_voice_engine.h"

#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "api/audio_codecs/builtin_audio_codec_factories.h"
#include "api/task_queue/task_queue_factory.h"
#include "rtc_base/ref_counted_object.h"
#include "gtest/gtest.h"
#include "modules/rtp_rtcp/include/rtp_extension_uris.h"
#include "modules/audio_device/audio_device_impl.h"
#include "modules/audio_processing/impl/audio_processing_builder.h"
#include "rtc_base/event.h"
#include "rtc_base/thread.h"

namespace cricket {
namespace {

using webrtc::AudioProcessing;

class MapTrials : public webrtc::WebRtcKeyValueConfig {
 public:
  explicit MapTrials(std::map<std::string, std::string> values) : values_(std::move(values)) {}
  std::string Lookup(const std::string& key) const override {
    auto it = values_.find(key);
    return it == values_.end() ? "" : it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

class RecordingEffecter : public webrtc::AudioEffecter {
 public:
  void SetWorkerThread(rtc::Thread* thread) override { worker = thread; }
  void RegisterAudioState(rtc::scoped_refptr<webrtc::AudioState> state) override {
    states.push_back(state.get());
  }
  rtc::Thread* worker = nullptr;
  std::vector<webrtc::AudioState*> states;
};

class RecordingPlayerMgr : public webrtc::MediaPlayerMgr {
 public:
  void SetWorkerThread(rtc::Thread* thread) override { worker = thread; }
  void RegisterAudioState(rtc::scoped_refptr<webrtc::AudioState> state) override {
    states.push_back(state.get());
  }
  rtc::Thread* worker = nullptr;
  std::vector<webrtc::AudioState*> states;
};

std::vector<std::string> Names(const std::vector<Codec>& codecs) {
  std::vector<std::string> out;
  for (const Codec& c : codecs) out.push_back(c.name);
  return out;
}

const Codec* Find(const std::vector<Codec>& codecs, const std::string& name) {
  for (const Codec& c : codecs) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

struct CodecListCase {
  std::map<std::string, std::string> trials;
  std::vector<std::string> send;
  std::vector<std::string> recv;
};

TEST(WebRtcVoiceEngineTest, CodecListsFollowTheFecTrials) {
  const CodecListCase cases[] = {
      {{}, {"opus"}, {"opus"}},
      {{{"WebRTC-FlexFEC-03-Advertised", "Enabled"}}, {"opus"}, {"opus", "flexfec-03"}},
      {{{"Zelk-FECVersion", "version:2.0"}}, {"opus", "crsfec"}, {"opus", "crsfec"}},
      {{{"Zelk-FECVersion", "version:1.0"}}, {"opus"}, {"opus"}},
      {{{"WebRTC-FlexFEC-03-Advertised", "Enabled"}, {"Zelk-FECVersion", "version:2.0"}},
       {"opus", "crsfec"},
       {"opus", "flexfec-03", "crsfec"}},
  };
  auto factory = webrtc::CreateBuiltinAudioEncoderFactory();
  for (const CodecListCase& c : cases) {
    MapTrials trials(c.trials);
    const std::vector<Codec> send = WebRtcVoiceEngine::CollectCodecs(factory.get(), &trials, true);
    const std::vector<Codec> recv = WebRtcVoiceEngine::CollectCodecs(factory.get(), &trials, false);
    EXPECT_EQ(Names(send), c.send);
    EXPECT_EQ(Names(recv), c.recv);
    const Codec* opus = Find(recv, "opus");
    ASSERT_NE(opus, nullptr);
    EXPECT_EQ(opus->id, 111);
    EXPECT_EQ(opus->clockrate, 48000);
    EXPECT_EQ(opus->channels, 2);
    std::string value;
    EXPECT_TRUE(opus->GetParam("minptime", &value));
    EXPECT_EQ(value, "10");
    EXPECT_TRUE(opus->GetParam("useinbandfec", &value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(Has(opus->feedback, "nack"));
    EXPECT_TRUE(Has(opus->feedback, "transport-cc"));
    for (const char* fec : {"flexfec-03", "crsfec"}) {
      const Codec* codec = Find(recv, fec);
      if (codec == nullptr) continue;
      EXPECT_FALSE(Has(codec->feedback, "nack")) << fec;
      EXPECT_TRUE(codec->GetParam("repair-window", &value));
      EXPECT_EQ(value, "10000000");
      EXPECT_EQ(codec->clockrate, 48000);
      EXPECT_NE(codec->id, 111);
    }
  }
}

// Each added option set through the engine reaches the processing module.
TEST(WebRtcVoiceEngineTest, OptionsReachAudioProcessing) {
  struct Case {
    const char* name;
    std::function<void(AudioOptions*)> set;
    std::function<bool(const AudioProcessing::Config&)> holds;
  };
  const std::vector<Case> cases = {
      {"defaults",
       [](AudioOptions*) {},
       [](const AudioProcessing::Config& c) {
         return c.echo_canceller.enabled && !c.echo_canceller.mobile_mode &&
                c.gain_controller1.enabled && c.noise_suppression.enabled &&
                c.high_pass_filter.enabled && c.transient_suppression.enabled &&
                !c.voice_detection.enabled;  // typing detection is forced off
       }},
      {"noise_suppression_level 1",
       [](AudioOptions* o) { o->noise_suppression_level = 1; },
       [](const AudioProcessing::Config& c) {
         return c.noise_suppression.level == AudioProcessing::Config::NoiseSuppression::kModerate;
       }},
      {"agc2 with real dB",
       [](AudioOptions* o) {
         o->auto_gain_control2 = true;
         o->auto_gain_control2_db = 10.5f;
         o->agc2_adaptive_digital_init_gain_db = 4.75f;
       },
       [](const AudioProcessing::Config& c) {
         return c.gain_controller2.enabled && c.gain_controller2.fixed_digital.gain_db == 10.5f &&
                c.gain_controller2.adaptive_digital.initial_gain_db == 4.75f;
       }},
      {"voice_detection", [](AudioOptions* o) { o->voice_detection = true; },
       [](const AudioProcessing::Config& c) { return c.voice_detection.enabled; }},
      {"omlsa",
       [](AudioOptions* o) {
         o->noise_suppression_omlsa = true;
         o->omlsa_gvalue2_path = "/nonexistent/gains.bin";
       },
       [](const AudioProcessing::Config& c) {
         return c.noise_suppression.noise_suppression_omlsa &&
                c.noise_suppression.noise_suppression_omlsa_path == "/nonexistent/gains.bin";
       }},
      {"echo cancellation off", [](AudioOptions* o) { o->echo_cancellation = false; },
       [](const AudioProcessing::Config& c) { return !c.echo_canceller.enabled; }},
  };
  auto task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
  for (const Case& c : cases) {
    MediaEngineDependencies deps;
    deps.task_queue_factory = task_queue_factory.get();
    deps.adm = webrtc::CreateVirtualAudioDeviceModule(task_queue_factory.get(), nullptr, nullptr);
    deps.audio_processing = webrtc::AudioProcessingBuilder().Create();
    rtc::scoped_refptr<AudioProcessing> apm = deps.audio_processing;
    WebRtcVoiceEngine engine(&deps);
    engine.Init();
    AudioOptions options;
    c.set(&options);
    EXPECT_TRUE(engine.ApplyOptions(options));
    EXPECT_TRUE(c.holds(apm->GetConfig())) << c.name;
  }
}

TEST(WebRtcVoiceEngineTest, EffecterAndPlayerManagerFollowTheEngine) {
  auto task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
  rtc::scoped_refptr<RecordingEffecter> effecter(new rtc::RefCountedObject<RecordingEffecter>());
  rtc::scoped_refptr<RecordingPlayerMgr> players(new rtc::RefCountedObject<RecordingPlayerMgr>());
  {
    MediaEngineDependencies deps;
    deps.task_queue_factory = task_queue_factory.get();
    deps.adm = webrtc::CreateVirtualAudioDeviceModule(task_queue_factory.get(), nullptr, nullptr);
    deps.audio_effecter = effecter;
    deps.media_player_mgr = players;
    std::unique_ptr<VoiceEngineInterface> engine = CreateWebRtcVoiceEngine(&deps);
    EXPECT_FALSE(deps.audio_effecter);  // taken
    engine->Init();
    ASSERT_EQ(effecter->states.size(), 1u);
    EXPECT_EQ(effecter->states[0], engine->GetAudioState().get());
    EXPECT_EQ(effecter->worker, rtc::Thread::Current());
    ASSERT_EQ(players->states.size(), 1u);
    EXPECT_EQ(players->states[0], engine->GetAudioState().get());
  }
  ASSERT_EQ(effecter->states.size(), 2u);
  EXPECT_EQ(effecter->states[1], nullptr);
  ASSERT_EQ(players->states.size(), 2u);
  EXPECT_EQ(players->states[1], nullptr);
}

TEST(WebRtcVoiceEngineTest, PlayerSourcesBeforeInitAreRefusedQuietly) {
  MediaEngineDependencies deps;
  WebRtcVoiceEngine engine(&deps);
  class Source : public webrtc::AudioMixer::Source {
    AudioFrameInfo GetAudioFrameWithInfo(int, webrtc::AudioFrame*) override {
      return AudioFrameInfo::kMuted;
    }
    int Ssrc() const override { return 0; }
    int PreferredSampleRate() const override { return 48000; }
  } source;
  engine.AddAudioPlayerSource(&source);
  engine.RemoveAudioPlayerSource(&source);
  EXPECT_EQ(engine.GetAudioState(), nullptr);
}


// The audio section shares the bundle's id space with the video section:
// no id may name two extensions.
TEST(WebRtcVoiceEngineTest, ExtensionIdsAreDistinctAndSupported) {
  MediaEngineDependencies deps;
  WebRtcVoiceEngine engine(&deps);
  std::set<int> ids;
  std::set<std::string> uris;
  for (const webrtc::RtpExtension& e : engine.GetRtpHeaderExtensions()) {
    EXPECT_TRUE(ids.insert(e.id).second) << e.id;
    EXPECT_TRUE(uris.insert(e.uri).second) << e.uri;
    EXPECT_GE(e.id, 1);
    EXPECT_LE(e.id, 14);  // one-byte header form
  }
  EXPECT_TRUE(uris.count(webrtc::kUriAudioRetransmit));
  EXPECT_TRUE(uris.count(webrtc::kUriAudioLevel));
  EXPECT_TRUE(uris.count(webrtc::kUriMid));
}

}  // namespace
}  // namespace cricket
