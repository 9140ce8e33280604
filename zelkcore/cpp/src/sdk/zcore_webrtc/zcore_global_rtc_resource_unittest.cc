/*
 * Exercises the process-wide WebRTC resource through its public calls: audio option parsing, field
 * trial layering, thread and factory setup, tracks, the silent playout source, shutdown and log
 * sinks. The fixture creates the singleton on first use and tears it down after each test,
 * together with the trial texts, which the platform keeps outside the instance. Tests that need
 * the factory first set up the threads and then initialize with null arguments; option and trial
 * tests work on an instance that was never initialized. Some checks look past the public interface
 * by casting to the platform's concrete classes.
 */
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_state.h"
#include "pc/local_audio_source.h"
#include "pc/peer_connection_factory.h"
#include "system_wrappers/include/application_field_trial.h"
#include "system_wrappers/include/field_trial.h"

namespace zelk {
namespace {

// Keeps each delivered log line for later searching. The lock is needed because WebRTC threads may
// log while the test thread searches.
class CapturingSink : public rtc::LogSink {
 public:
  void OnLogMessage(const std::string& message) override {
    std::lock_guard<std::mutex> lock(mu_);
    lines_.push_back(message);
  }
  // Matches a substring within a single stored line, so text spread over two log messages is not
  // found.
  bool Contains(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// Registers a sink for the length of a scope. The log system holds only a raw pointer, and the
// destructor body runs before the member is destroyed, so the sink is unregistered while it still
// exists.
class ScopedSink {
 public:
  explicit ScopedSink(rtc::LoggingSeverity severity) {
    rtc::LogMessage::AddLogToStream(&sink, severity);
  }
  ~ScopedSink() { rtc::LogMessage::RemoveLogToStream(&sink); }
  CapturingSink sink;
};

// Gives each test a fresh singleton and empty trial texts, so tests do not depend on the order
// they run in.
class ZcoreGlobalRtcResourceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ZcoreGlobalRtcResource::DestroyInstance();
    // Both texts are process globals: without these two resets, a trial set by one test would
    // still be read by the next.
    webrtc::field_trial::InitApplicationFieldTrialsFromString(nullptr);
    webrtc::field_trial::InitFieldTrialsFromString(nullptr);
  }
  // Creates the instance when there is none, so after a test calls DestroyInstance, another
  // Resource() call would build a new one.
  ZcoreGlobalRtcResource* Resource() { return ZcoreGlobalRtcResource::Instance(true); }
  void InitializeDefault() {
    // Threads come first because Initialize makes the missing audio module on the worker thread.
    Resource()->InitWebrtcThread(nullptr, nullptr, nullptr);
    Resource()->Initialize(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
};

TEST_F(ZcoreGlobalRtcResourceTest, InstanceIsCreatedOnlyWhenAsked) {
  EXPECT_EQ(ZcoreGlobalRtcResource::Instance(false), nullptr);
  ZcoreGlobalRtcResource* created = ZcoreGlobalRtcResource::Instance(true);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(ZcoreGlobalRtcResource::Instance(false), created);
  ZcoreGlobalRtcResource::DestroyInstance();
  EXPECT_EQ(ZcoreGlobalRtcResource::Instance(false), nullptr);
}

struct AudioOptionCase {
  const char* key;
  const char* value;
  // A plain function pointer is enough because the lambdas in the table capture nothing; each
  // picks the one option its row is about.
  std::string (*read)(const cricket::AudioOptions&);
  const char* expected;
};

// Turns an optional into text so one table can hold bool, int, float and string options. "unset"
// stays distinct from a stored zero, and bools print as 1 or 0 because the stream has no
// boolalpha.
template <typename T>
std::string Show(const std::optional<T>& v) {
  if (!v) return "unset";
  std::ostringstream os;
  os << *v;
  return os.str();
}

TEST_F(ZcoreGlobalRtcResourceTest, ParseAudioConfigTable) {
  // Bool options become true only for the exact text "true"; "TRUE" and "1" are stored as false,
  // not left unset. Numbers tolerate leading blanks and a fraction, so "10.000000" reads as 10.
  // Text that is no number, is not finite or does not fit the option's type gives 0: 1e40 is too
  // large for an int, 1e300 for a float.
  const AudioOptionCase cases[] = {
      {"echo_cancellation", "true", [](const cricket::AudioOptions& o) { return Show(o.echo_cancellation); }, "1"},
      {"echo_cancellation", "TRUE", [](const cricket::AudioOptions& o) { return Show(o.echo_cancellation); }, "0"},
      {"noise_suppression", "false", [](const cricket::AudioOptions& o) { return Show(o.noise_suppression); }, "0"},
      {"highpass_filter", "1", [](const cricket::AudioOptions& o) { return Show(o.highpass_filter); }, "0"},
      {"typing_detection", "true", [](const cricket::AudioOptions& o) { return Show(o.typing_detection); }, "1"},
      {"residual_echo_detector", "true", [](const cricket::AudioOptions& o) { return Show(o.residual_echo_detector); }, "1"},
      {"transient_suppression", "true", [](const cricket::AudioOptions& o) { return Show(o.transient_suppression); }, "1"},
      {"noise_suppression_level", "2", [](const cricket::AudioOptions& o) { return Show(o.noise_suppression_level); }, "2"},
      // The room client writes numbers in fixed notation.
      {"noise_suppression_level", "10.000000", [](const cricket::AudioOptions& o) { return Show(o.noise_suppression_level); }, "10"},
      {"noise_suppression_level", " 3", [](const cricket::AudioOptions& o) { return Show(o.noise_suppression_level); }, "3"},
      {"noise_suppression_level", "loud", [](const cricket::AudioOptions& o) { return Show(o.noise_suppression_level); }, "0"},
      {"noise_suppression_level", "", [](const cricket::AudioOptions& o) { return Show(o.noise_suppression_level); }, "0"},
      {"noise_suppression_level", "1e40", [](const cricket::AudioOptions& o) { return Show(o.noise_suppression_level); }, "0"},
      {"noise_suppression_level", "nan", [](const cricket::AudioOptions& o) { return Show(o.noise_suppression_level); }, "0"},
      {"agc2_adaptive_digital_init_gain_db", "-6.000000", [](const cricket::AudioOptions& o) { return Show(o.agc2_adaptive_digital_init_gain_db); }, "-6"},
      {"auto_gain_control2_db", "12", [](const cricket::AudioOptions& o) { return Show(o.auto_gain_control2_db); }, "12"},
      // The dB options are real numbers, read as leniently.
      {"auto_gain_control2_db", "12.5", [](const cricket::AudioOptions& o) { return Show(o.auto_gain_control2_db); }, "12.5"},
      {"auto_gain_control2_db", "7.250000", [](const cricket::AudioOptions& o) { return Show(o.auto_gain_control2_db); }, "7.25"},
      {"agc2_adaptive_digital_init_gain_db", "-1.5", [](const cricket::AudioOptions& o) { return Show(o.agc2_adaptive_digital_init_gain_db); }, "-1.5"},
      {"auto_gain_control2_db", "1e300", [](const cricket::AudioOptions& o) { return Show(o.auto_gain_control2_db); }, "0"},
      {"auto_gain_control2_db", "inf", [](const cricket::AudioOptions& o) { return Show(o.auto_gain_control2_db); }, "0"},
      {"auto_gain_control2_db", "gain", [](const cricket::AudioOptions& o) { return Show(o.auto_gain_control2_db); }, "0"},
      {"voice_detection", "true", [](const cricket::AudioOptions& o) { return Show(o.voice_detection); }, "1"},
      {"noise_suppression_omlsa", "true", [](const cricket::AudioOptions& o) { return Show(o.noise_suppression_omlsa); }, "1"},
      {"omlsa_gvalue2_path", "/tmp/g.bin", [](const cricket::AudioOptions& o) { return Show(o.omlsa_gvalue2_path); }, "/tmp/g.bin"},
      {"unknown_key", "true", [](const cricket::AudioOptions& o) { return Show(o.echo_cancellation); }, "unset"},
  };
  for (const auto& c : cases) {
    // Each row builds its options from a single key, so no other setting can influence the value
    // read back.
    cricket::AudioOptions options = Resource()->BuildAudioOptions(true, {{c.key, c.value}});
    EXPECT_EQ(c.read(options), c.expected) << c.key << "=" << c.value;
  }
}

TEST_F(ZcoreGlobalRtcResourceTest, ConfigIsIgnoredWithoutParse) {
  cricket::AudioOptions options =
      Resource()->BuildAudioOptions(false, {{"echo_cancellation", "true"}});
  EXPECT_FALSE(options.echo_cancellation.has_value());
}

// Switching on the second controller forces the first one off although the config asks for it, and
// the requested 9 dB ends up as 0 with adaptive digital gain and a margin of 20 dB. An unset
// optional never equals a value, so these checks also prove that the fields were written.
TEST_F(ZcoreGlobalRtcResourceTest, Agc2OverridesTheFirstGainController) {
  cricket::AudioOptions options = Resource()->BuildAudioOptions(
      true, {{"auto_gain_control", "true"}, {"auto_gain_control2", "true"},
             {"auto_gain_control2_db", "9"}});
  EXPECT_EQ(options.auto_gain_control, false);
  EXPECT_EQ(options.auto_gain_control2, true);
  EXPECT_EQ(options.auto_gain_control2_db, 0.0f);
  EXPECT_EQ(options.auto_gain_control2_adaptive_digital, true);
  EXPECT_EQ(options.auto_gain_control2_adaptive_digital_margin_db, 20.0f);
}

TEST_F(ZcoreGlobalRtcResourceTest, CreateAudioSourceCarriesOptions) {
  InitializeDefault();
  auto source = Resource()->CreateAudioSource(
      true, {{"noise_suppression_level", "2.000000"}, {"audio_network_adaptor", "true"}});
  ASSERT_TRUE(source);
  auto* local = static_cast<webrtc::LocalAudioSource*>(source.get());
  EXPECT_EQ(local->options().noise_suppression_level, 2);
  EXPECT_TRUE(Resource()->audio_network_adaptor());
  // The adaptor flag follows the latest source: a config without the key sets it back to false
  // instead of keeping the earlier true.
  Resource()->CreateAudioSource(true, {});
  EXPECT_FALSE(Resource()->audio_network_adaptor());
}

TEST_F(ZcoreGlobalRtcResourceTest, AecDumpNeedsAPath) {
  InitializeDefault();
  Resource()->CreateAudioSource(true, {{"aec_dump_file_enable", "true"}});
  EXPECT_FALSE(Resource()->aec_dump_started());
}

TEST_F(ZcoreGlobalRtcResourceTest, AecDumpThatCannotStartIsNotMarkedStarted) {
  InitializeDefault();
  // The path cannot be opened for writing, so the started flag must reflect the result of the
  // start and not merely the request.
  Resource()->CreateAudioSource(
      true, {{"aec_dump_file_enable", "true"}, {"aec_dump_file_path", "/nonexistent/dir"}});
  EXPECT_FALSE(Resource()->aec_dump_started());
}

TEST_F(ZcoreGlobalRtcResourceTest, ServiceTrialsCannotSwitchSrtpOff) {
  ScopedSink log(rtc::LS_WARNING);
  // Only the protected name is dropped from the service text, with a warning; the other trial in
  // the same string still takes effect.
  Resource()->SetFieldTrials("ZELK-DisableSrtpProtect/Enabled/Zelk-BweTcc/Enabled/");
  EXPECT_FALSE(webrtc::field_trial::SrtpProtectDisabledByTrial());
  EXPECT_TRUE(webrtc::field_trial::IsEnabled("Zelk-BweTcc"));
  EXPECT_TRUE(log.sink.Contains("ignoring ZELK-DisableSrtpProtect"));

  Resource()->SetApplicationFieldTrials("ZELK-DisableSrtpProtect/Enabled/");
  EXPECT_TRUE(webrtc::field_trial::SrtpProtectDisabledByTrial());
  EXPECT_TRUE(log.sink.Contains("SRTP protection is switched off"));
  // Service settings of a later room keep the application's text.
  Resource()->SetFieldTrials("Zelk-VideoNego/Enabled/");
  EXPECT_TRUE(webrtc::field_trial::SrtpProtectDisabledByTrial());
  EXPECT_TRUE(webrtc::field_trial::IsEnabled("Zelk-VideoNego"));
  EXPECT_FALSE(webrtc::field_trial::IsEnabled("Zelk-BweTcc"));
}

TEST_F(ZcoreGlobalRtcResourceTest, ApplicationTrialWinsOverService) {
  // The application's text is installed in front of the service's, and the first entry for a name
  // decides, so Disabled is found before Enabled.
  Resource()->SetApplicationFieldTrials("Zelk-FECRedundancy/Disabled/");
  Resource()->SetFieldTrials("Zelk-FECRedundancy/Enabled/");
  EXPECT_TRUE(webrtc::field_trial::IsDisabled("Zelk-FECRedundancy"));
}

TEST_F(ZcoreGlobalRtcResourceTest, EmptyServiceTextLeavesTrialsUnchanged) {
  Resource()->SetFieldTrials("Zelk-SVC/Enabled/");
  Resource()->SetFieldTrials("");
  EXPECT_EQ(Resource()->field_trials(), "Zelk-SVC/Enabled/");
  EXPECT_TRUE(webrtc::field_trial::IsEnabled("Zelk-SVC"));
}

TEST_F(ZcoreGlobalRtcResourceTest, InstalledTrialTextOutlivesReplacement) {
  Resource()->SetFieldTrials("Zelk-A/Enabled/");
  // Keeps the raw pointer to the installed text across all the replacements below; it may be read
  // at the end only because replaced copies are never freed.
  const char* old_text = webrtc::field_trial::GetFieldTrialString();
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  // A platform thread reading while rooms change their trials.
  std::thread reader([&] {
    for (int i = 0; i < 200000 && !stop.load(); ++i) {
      webrtc::field_trial::IsEnabled("Zelk-A");
      reads.fetch_add(1);
    }
  });
  // Waits until the reader has made at least one lookup, so that it is running before the
  // replacements begin. The loop count bounds the wait if the thread is never scheduled.
  for (int i = 0; i < 1000000 && reads.load() == 0; ++i) std::this_thread::yield();
  for (int i = 0; i < 200; ++i) {
    // Even rounds turn Zelk-A off and odd ones turn it on, so each call installs a text that
    // differs from the one before.
    Resource()->SetFieldTrials(i % 2 ? "Zelk-A/Enabled/" : "Zelk-B/Enabled/Zelk-A/Disabled/");
  }
  stop = true;
  reader.join();
  EXPECT_STREQ(old_text, "Zelk-A/Enabled/");
  EXPECT_GT(reads.load(), 0);
}

TEST_F(ZcoreGlobalRtcResourceTest, GivenWorkerIsUsedOthersAreMadeAndNamed) {
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  // The name is set before Start because a WebRTC thread must not be renamed while it is running.
  worker->SetName("host_worker", nullptr);
  ASSERT_TRUE(worker->Start());
  Resource()->InitWebrtcThread(nullptr, worker.get(), nullptr);
  EXPECT_EQ(Resource()->worker_thread(), worker.get());
  ASSERT_NE(Resource()->network_thread(), nullptr);
  ASSERT_NE(Resource()->signaling_thread(), nullptr);
  EXPECT_EQ(Resource()->network_thread()->name(), "network_thread");
  EXPECT_EQ(Resource()->signaling_thread()->name(), "signaling_thread");
  // A second call changes nothing.
  Resource()->InitWebrtcThread(nullptr, nullptr, nullptr);
  EXPECT_EQ(Resource()->worker_thread(), worker.get());
  // The resource only borrows the worker, so it has to go before the thread is stopped and freed.
  // Leaving this to TearDown would be too late, since the local owner is destroyed when the test
  // body returns.
  ZcoreGlobalRtcResource::DestroyInstance();
  worker->Stop();
}

TEST_F(ZcoreGlobalRtcResourceTest, TracksStreamsAndFakeSource) {
  InitializeDefault();
  ASSERT_TRUE(Resource()->initialized());
  // An empty label asks for a generated id of 36 characters plus a four-character suffix, 40 in
  // all; a label that is given, like "cam" below, is used unchanged.
  auto track = Resource()->CreateAudioTrack(nullptr, "");
  ASSERT_TRUE(track);
  EXPECT_EQ(track->id().size(), 36u + 4u);
  EXPECT_EQ(track->id().substr(36), "_ATS");
  auto video = Resource()->CreateVideoTrack(nullptr, "cam");
  ASSERT_TRUE(video);
  EXPECT_EQ(video->id(), "cam");
  auto stream = Resource()->CreateLocalMediaStream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->id().substr(36), "_STS");

  // The cast is unchecked and relies on the resource handing out the concrete factory itself,
  // whose source list the public interface does not offer.
  auto* factory = static_cast<webrtc::PeerConnectionFactory*>(Resource()->pc_factory().get());
  Resource()->EnableFakeAudioSourcePlay(false);
  EXPECT_TRUE(factory->audio_player_sources().empty());
  Resource()->EnableFakeAudioSourcePlay(true);
  // Enabling twice must register a single source, otherwise one disable would leave a source
  // behind.
  Resource()->EnableFakeAudioSourcePlay(true);
  ASSERT_EQ(factory->audio_player_sources().size(), 1u);
  webrtc::AudioFrame frame;
  // The source answers as muted, so it takes part in mixing without contributing sound.
  EXPECT_EQ(factory->audio_player_sources()[0]->GetAudioFrameWithInfo(48000, &frame),
            webrtc::AudioMixer::Source::AudioFrameInfo::kMuted);
  Resource()->EnableFakeAudioSourcePlay(false);
  EXPECT_TRUE(factory->audio_player_sources().empty());
}

// The silent source must reach the voice engine's playout mixer, or it keeps
// nothing playing.
TEST_F(ZcoreGlobalRtcResourceTest, FakeSourceReachesTheVoiceEnginesAudioState) {
  InitializeDefault();
  ASSERT_TRUE(Resource()->initialized());
  auto* factory = static_cast<webrtc::PeerConnectionFactory*>(Resource()->pc_factory().get());
  ASSERT_TRUE(factory->media_engine() && factory->media_engine()->voice());
  // Reads the count on the worker thread through a blocking Invoke, as the audio state belongs to
  // that thread. A missing state counts as 0, so the expectation of 1 below also proves that the
  // state exists.
  auto player_sources = [factory] {
    return factory->worker_thread()->Invoke<size_t>(RTC_FROM_HERE, [factory] {
      auto state = factory->media_engine()->voice()->GetAudioState();
      return state ? static_cast<webrtc::internal::AudioState*>(state.get())->player_sources()
                   : size_t{0};
    });
  };
  EXPECT_EQ(0u, player_sources());
  Resource()->EnableFakeAudioSourcePlay(true);
  Resource()->EnableFakeAudioSourcePlay(true);
  EXPECT_EQ(1u, player_sources());
  Resource()->EnableFakeAudioSourcePlay(false);
  EXPECT_EQ(0u, player_sources());
}

TEST_F(ZcoreGlobalRtcResourceTest, CloseTwiceAndPlayoutPositionWithoutModule) {
  InitializeDefault();
  EXPECT_EQ(Resource()->GetAudioTrackPlayoutPosition(), -1);
  // Installs a trial so that the empty string checked after Close shows that Close clears the
  // text.
  Resource()->SetFieldTrials("Zelk-X264/Enabled/");
  // A second Initialize is refused.
  Resource()->Initialize(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(Resource()->initialized());
  Resource()->Close();
  EXPECT_FALSE(Resource()->initialized());
  EXPECT_FALSE(Resource()->pc_factory());
  EXPECT_STREQ(webrtc::field_trial::GetFieldTrialString(), "");
  EXPECT_EQ(Resource()->GetAudioTrackPlayoutPosition(), -1);
  Resource()->Close();
  // With the factory gone, creating a peer connection returns null instead of failing hard.
  EXPECT_FALSE(Resource()->CreatePeerConnection(ZcoreGlobalRtcResource::CreateRTCConfiguration(true),
                                                nullptr));
}

TEST_F(ZcoreGlobalRtcResourceTest, ConfigurationAndOfferOptions) {
  auto config = ZcoreGlobalRtcResource::CreateRTCConfiguration(false);
  EXPECT_TRUE(config.disable_ipv6);
  EXPECT_EQ(config.enable_dtls_srtp, false);
  EXPECT_EQ(config.sdp_semantics, webrtc::SdpSemantics::kUnifiedPlan);
  EXPECT_TRUE(config.servers.empty());
  EXPECT_EQ(config.continual_gathering_policy, webrtc::PeerConnectionInterface::GATHER_ONCE);
  EXPECT_EQ(config.audio_jitter_buffer_max_packets, 200);
  EXPECT_EQ(config.max_ipv6_networks, 5);
  // A local offer only sends, so both receive counts are 0; a remote one asks for one audio and
  // one video stream. The layer count is passed through.
  auto local = ZcoreGlobalRtcResource::CreateOfferOptions(true, 2);
  EXPECT_EQ(local.offer_to_receive_audio, 0);
  EXPECT_EQ(local.offer_to_receive_video, 0);
  EXPECT_EQ(local.num_simulcast_layers, 2);
  auto remote = ZcoreGlobalRtcResource::CreateOfferOptions(false, 1);
  EXPECT_EQ(remote.offer_to_receive_audio, 1);
  EXPECT_EQ(remote.offer_to_receive_video, 1);
  EXPECT_TRUE(remote.voice_activity_detection);
}

TEST_F(ZcoreGlobalRtcResourceTest, LogSinkAttachClampsAndReattaches) {
  CapturingSink sink;
  // Level 9 becomes 4, which is above error (3), so even an error line is held back. Attaching the
  // same sink again with 1 lowers its threshold to info without a detach in between.
  AttachLogSink(&sink, 9);  // clamped to "none"
  RTC_LOG(LS_ERROR) << "hidden-line";
  AttachLogSink(&sink, 1);
  RTC_LOG(LS_INFO) << "shown-line";
  DetachLogSink(&sink);
  RTC_LOG(LS_ERROR) << "after-detach";
  // The debug output threshold is global to the process, so it is set to warning for the tests
  // that follow.
  rtc::LogMessage::LogToDebug(rtc::LS_WARNING);
  EXPECT_FALSE(sink.Contains("hidden-line"));
  EXPECT_TRUE(sink.Contains("shown-line"));
  EXPECT_FALSE(sink.Contains("after-detach"));
}

}  // namespace
}  // namespace zelk
