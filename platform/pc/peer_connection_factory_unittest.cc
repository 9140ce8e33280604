/*
 * Checks that a peer connection factory hands each dependency to the right place, keeps it while
 * it lives and releases it when it goes. The fakes do next to nothing: the tests compare their
 * addresses, watch their reference counts or wait for a destructor to set a flag. Impl reaches the
 * concrete factory, whose accessors expose what it was given. Other tests pass null for every
 * input and follow the rotation switch through to the video capabilities.
 */
#include "pc/peer_connection_factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "api/create_peerconnection_factory.h"
#include "api/rtc_event_log/rtc_event_log_factory.h"
#include "api/transport/field_trial_based_config.h"
#include "pc/peer_connection_test_util.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/thread.h"
#include "system_wrappers/include/field_trial.h"

namespace webrtc {
namespace {

// Accepts sources without mixing them; the tests look only at its address and at who still holds a
// reference.
class FakeMixer : public AudioMixer {
 public:
  bool AddSource(Source*) override { return true; }
  void RemoveSource(Source*) override {}
  void Mix(size_t, AudioFrame*) override {}
};

// Overrides nothing, as only its identity is compared.
class FakeProcessing : public AudioProcessing {};

class FakeEffecter : public AudioEffecter {
 public:
  void SetWorkerThread(rtc::Thread* thread) override { worker = thread; }
  rtc::Thread* worker = nullptr;
};

class FakePlayers : public MediaPlayerMgr {
 public:
  void SetWorkerThread(rtc::Thread* thread) override { worker = thread; }
  rtc::Thread* worker = nullptr;
};

class FakeFrameProcessor : public AudioFrameProcessor {
 public:
  void Process(std::unique_ptr<AudioFrame>) override {}
  void SetSink(OnAudioFrameCallback) override {}
};

// Offers no codecs and makes no encoders, which is enough because no audio is encoded here.
class FakeAudioEncoders : public AudioEncoderFactory {
 public:
  std::vector<AudioCodecEntry> GetSupportedEncoders() override { return {}; }
  std::optional<AudioCodecInfo> QueryAudioEncoder(const SdpAudioFormat&) override {
    return std::nullopt;
  }
  std::unique_ptr<AudioEncoder> MakeAudioEncoder(int, const SdpAudioFormat&) override {
    return nullptr;
  }
};

class FakeAudioDecoders : public AudioDecoderFactory {
 public:
  std::vector<AudioCodecEntry> GetSupportedDecoders() override { return {}; }
  bool IsSupportedDecoder(const SdpAudioFormat&) override { return false; }
  std::unique_ptr<AudioDecoder> MakeAudioDecoder(const SdpAudioFormat&) override {
    return nullptr;
  }
};

// Tells when the factory lets it go.
class FakeVideoEncoders : public VideoEncoderFactory {
 public:
  // The flag is written from the destructor, so the bool has to outlive the factory that ends up
  // owning this object.
  explicit FakeVideoEncoders(bool* gone) : gone_(gone) {}
  ~FakeVideoEncoders() override { *gone_ = true; }
  std::vector<SdpVideoFormat> GetSupportedFormats() const override { return {}; }
  std::unique_ptr<VideoEncoder> CreateVideoEncoder(const SdpVideoFormat&) override {
    return nullptr;
  }

 private:
  bool* gone_;
};

class FakeVideoDecoders : public VideoDecoderFactory {
 public:
  std::vector<SdpVideoFormat> GetSupportedFormats() const override { return {}; }
  std::unique_ptr<VideoDecoder> CreateVideoDecoder(const SdpVideoFormat&) override {
    return nullptr;
  }
};

// RefCountedObject supplies the reference counting the fakes lack. The return type keeps that
// wrapper visible so that tests can call HasOneRef on the result.
template <class T>
rtc::scoped_refptr<rtc::RefCountedObject<T>> Make() {
  return rtc::scoped_refptr<rtc::RefCountedObject<T>>(new rtc::RefCountedObject<T>());
}

// A static_cast does no check, so this holds only for factories whose concrete type is
// PeerConnectionFactory, as CreateModularPeerConnectionFactory makes.
PeerConnectionFactory* Impl(const rtc::scoped_refptr<PeerConnectionFactoryInterface>& f) {
  return static_cast<PeerConnectionFactory*>(f.get());
}

// Hands over real factories and an engine with two fakes inside, then drops the factory and checks
// that both fakes were let go.
TEST(PeerConnectionFactoryDepsTest, ModularFactoryKeepsWhatItIsGivenUntilItGoes) {
  bool encoders_gone = false;
  auto mixer = Make<FakeMixer>();
  PeerConnectionFactoryDependencies deps;
  deps.task_queue_factory = CreateDefaultTaskQueueFactory();
  // Raw pointers are saved before the moves, since deps no longer holds the objects once the
  // factory is made.
  TaskQueueFactory* tqf = deps.task_queue_factory.get();
  deps.call_factory = CreateCallFactory();
  CallFactoryInterface* calls = deps.call_factory.get();
  // The event log factory and the media engine both get this raw task queue factory, so it has to
  // outlive them; the member order in PeerConnectionFactory sees to that.
  deps.event_log_factory = std::make_unique<RtcEventLogFactory>(tqf);
  deps.trials = std::make_unique<FieldTrialBasedConfig>();
  cricket::MediaEngineDependencies media;
  media.task_queue_factory = tqf;
  media.audio_mixer = mixer;
  media.video_encoder_factory = std::make_unique<FakeVideoEncoders>(&encoders_gone);
  deps.media_engine = cricket::CreateMediaEngine(std::move(media));

  auto factory = CreateModularPeerConnectionFactory(std::move(deps));
  ASSERT_TRUE(factory);
  PeerConnectionFactory* impl = Impl(factory);
  EXPECT_EQ(tqf, impl->task_queue_factory());
  EXPECT_EQ(calls, impl->call_factory());
  ASSERT_TRUE(impl->event_log_factory());
  EXPECT_FALSE(impl->event_log_factory()->CreateRtcEventLog()->is_logging());
  ASSERT_TRUE(impl->media_engine());
  EXPECT_EQ(mixer.get(), impl->media_engine()->dependencies().audio_mixer.get());
  EXPECT_EQ(tqf, impl->media_engine()->dependencies().task_queue_factory);
  // The test holds one reference, so a false answer here shows that the engine holds another.
  EXPECT_FALSE(mixer->HasOneRef());
  // Drops the last reference, which runs the destructor at once: the engine is released on the
  // worker before this line ends, so the flags can be read right after.
  factory = nullptr;
  EXPECT_TRUE(encoders_gone);
  EXPECT_TRUE(mixer->HasOneRef());
}

TEST(PeerConnectionFactoryDepsTest, ConvenienceFormPutsEachInputInItsPlace) {
  // Static because WebRTC's field trials keep the pointer they are given, not a copy. The text is
  // a name and its group, each closed by a slash.
  static const char kTrials[] = "ZELK-FactoryTest/Enabled/";
  field_trial::InitFieldTrialsFromString(kTrials);
  // Declared before the factory, so on every way out the threads outlive it; its destructor still
  // has to run a task on the worker.
  auto net = rtc::Thread::CreateWithSocketServer();
  auto worker = rtc::Thread::Create();
  auto signaling = rtc::Thread::Create();
  for (rtc::Thread* t : {net.get(), worker.get(), signaling.get()}) ASSERT_TRUE(t->Start());
  auto enc = Make<FakeAudioEncoders>();
  auto dec = Make<FakeAudioDecoders>();
  auto mixer = Make<FakeMixer>();
  auto apm = Make<FakeProcessing>();
  auto effecter = Make<FakeEffecter>();
  auto players = Make<FakePlayers>();
  FakeFrameProcessor frames;
  bool encoders_gone = false;
  auto video_enc = std::make_unique<FakeVideoEncoders>(&encoders_gone);
  auto video_dec = std::make_unique<FakeVideoDecoders>();
  // The video factories are unique_ptrs that move away in the call below, so their addresses are
  // saved for the comparison.
  VideoEncoderFactory* video_enc_raw = video_enc.get();
  VideoDecoderFactory* video_dec_raw = video_dec.get();

  // The null among the inputs is the audio device module, checked below as d.adm. The other
  // arguments are all distinct objects, so a mix-up of two would show.
  auto factory = CreatePeerConnectionFactory(net.get(), worker.get(), signaling.get(), nullptr,
                                             enc, dec, std::move(video_enc), std::move(video_dec),
                                             mixer, apm, effecter, players, &frames);
  ASSERT_TRUE(factory);
  PeerConnectionFactory* impl = Impl(factory);
  EXPECT_EQ(net.get(), impl->network_thread());
  EXPECT_EQ(worker.get(), impl->worker_thread());
  EXPECT_EQ(signaling.get(), impl->signaling_thread());
  ASSERT_TRUE(impl->task_queue_factory());
  ASSERT_TRUE(impl->call_factory());
  ASSERT_TRUE(impl->trials());
  EXPECT_EQ("Enabled", impl->trials()->Lookup("ZELK-FactoryTest"));
  EXPECT_EQ("", impl->trials()->Lookup("ZELK-Unset"));
  const cricket::MediaEngineDependencies& d = impl->media_engine()->dependencies();
  // The engine has to share the factory's own task queue factory rather than get a second one.
  EXPECT_EQ(impl->task_queue_factory(), d.task_queue_factory);
  EXPECT_EQ(nullptr, d.adm.get());
  EXPECT_EQ(enc.get(), d.audio_encoder_factory.get());
  EXPECT_EQ(dec.get(), d.audio_decoder_factory.get());
  EXPECT_EQ(mixer.get(), d.audio_mixer.get());
  EXPECT_EQ(apm.get(), d.audio_processing.get());
  EXPECT_EQ(&frames, d.audio_frame_processor);
  // The video engine, when the build has one, owns the codec factories.
  if (!impl->media_engine()->video()) {
    EXPECT_EQ(video_enc_raw, d.video_encoder_factory.get());
    EXPECT_EQ(video_dec_raw, d.video_decoder_factory.get());
  } else {
    // Ownership has moved into the video engine, which leaves the unique_ptr in the dependencies
    // null.
    EXPECT_EQ(nullptr, d.video_encoder_factory.get());
  }
  EXPECT_EQ(impl->trials(), d.trials);
  EXPECT_EQ(effecter.get(), d.audio_effecter.get());
  EXPECT_EQ(players.get(), d.media_player_mgr.get());

  // It makes peer connections on the given threads.
  test::RecordingObserver observer;
  PeerConnectionInterface::RTCConfiguration config;
  config.sdp_semantics = SdpSemantics::kUnifiedPlan;
  // Null allocator and certificate generator are accepted; the observer is the one argument that
  // must be present.
  auto pc = factory->CreatePeerConnection(config, nullptr, nullptr, &observer);
  ASSERT_TRUE(pc);
  pc->Close();
  // Released before the factory, because the connection holds raw pointers to the factory's parts.
  pc = nullptr;
  factory = nullptr;
  EXPECT_TRUE(encoders_gone);
  // Back to the test's own reference, so nothing made by the factory still holds the effecter.
  EXPECT_TRUE(effecter->HasOneRef());
  // Field trials are global to the process; clearing them keeps this test's trial out of the tests
  // that follow.
  field_trial::InitFieldTrialsFromString(nullptr);
}

// The factory's rotation switch reaches the video engine: the video
// capabilities (and the offers of later peer connections) change with it.
TEST(PeerConnectionFactoryDepsTest, RotationSwitchReachesTheVideoEngine) {
  auto factory = CreatePeerConnectionFactory(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr);
  ASSERT_TRUE(factory);
  if (!Impl(factory)->media_engine() || !Impl(factory)->media_engine()->video())
    GTEST_SKIP() << "this build has no video engine";
  // The baseline is measured rather than fixed, so the test does not depend on how many extensions
  // the engine lists.
  const size_t before =
      factory->GetRtpSenderCapabilities(cricket::MEDIA_TYPE_VIDEO).header_extensions.size();
  factory->SetRotationSwitch(true);
  EXPECT_TRUE(factory->GetRotationSwitch());
  const std::vector<RtpHeaderExtensionCapability> after =
      factory->GetRtpSenderCapabilities(cricket::MEDIA_TYPE_VIDEO).header_extensions;
  // An ASSERT, because the lines below index the first two entries and would read past the end of
  // a shorter list.
  ASSERT_GE(after.size(), 2u);
  // Turning the switch on shortens the list and puts video orientation first with id 1, followed
  // by frame marking.
  EXPECT_LT(after.size(), before);
  EXPECT_EQ(after[0].uri, "urn:3gpp:video-orientation");
  EXPECT_EQ(after[0].preferred_id, 1);
  EXPECT_EQ(after[1].uri, "urn:ietf:params:rtp-hdrext:framemarking");
  // Switching off has to bring back the full list, so the change is not one-way.
  factory->SetRotationSwitch(false);
  EXPECT_EQ(factory->GetRtpSenderCapabilities(cricket::MEDIA_TYPE_VIDEO).header_extensions.size(),
            before);
}

// The factory has to start its own threads and build an engine from defaults, and still produce a
// connection.
TEST(PeerConnectionFactoryDepsTest, EveryInputMayBeNull) {
  auto factory = CreatePeerConnectionFactory(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr);
  ASSERT_TRUE(factory);
  PeerConnectionFactory* impl = Impl(factory);
  ASSERT_TRUE(impl->network_thread());
  // Each missing thread gets a separate one; the network thread is not reused as the worker.
  EXPECT_NE(impl->network_thread(), impl->worker_thread());
  ASSERT_TRUE(impl->media_engine());
  EXPECT_EQ(nullptr, impl->media_engine()->dependencies().audio_frame_processor);
  test::RecordingObserver observer;
  auto pc = factory->CreatePeerConnection(PeerConnectionInterface::RTCConfiguration(), nullptr,
                                          nullptr, &observer);
  ASSERT_TRUE(pc);
  // At the end of the scope pc is destroyed before observer and factory, as it was declared after
  // them, which is the order the connection needs.
  pc->Close();
}

}  // namespace
}  // namespace webrtc
