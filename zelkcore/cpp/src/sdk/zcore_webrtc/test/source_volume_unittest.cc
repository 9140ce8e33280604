// The microphone, a published media player and a published music over the
// process-wide resources, heard by a second peer connection of its own
// factory and device on loopback (ICE, DTLS-SRTP, Opus): the far side hears
// each source at its publish volume, the local playout each file at its
// playout volume and never the microphone. Both devices run in real time;
// each tone's level is read at its own frequency and compared with a run at
// volume 100 of the same session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/create_peerconnection_factory.h"
#include "api/task_queue/task_queue_factory.h"
#include "modules/audio_coding/neteq/neteq_test_util.h"
#include "modules/audio_device/audio_capturer_renderer.h"
#include "modules/audio_device/audio_device_impl.h"
#include "modules/audio_effecter/audio_effecter_impl.h"
#include "modules/audio_effecter/test/audio_test_files.h"
#include "modules/media_player/media_player_mgr_impl.h"
#include "pc/peer_connection_test_util.h"
#include "pc/test/media_peer_pair.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"

namespace zelk {
namespace {

constexpr int kRate = 48000;
constexpr int kMicHz = 400;
constexpr int kPlayerHz = 700;
constexpr int kMusicHz = 1100;
constexpr int kPlayerId = 1;
constexpr int kMusicId = 2;
// One second: every tone sits on a whole number of periods.
constexpr size_t kWindow = kRate;

// Peak amplitude of `hz` in the last second of `s` (0 when too short).
double ToneAmplitude(const std::vector<int16_t>& s, int hz) {
  if (s.size() < kWindow) return 0;
  const double power = webrtc::neteq_test::Goertzel(s, s.size() - kWindow, s.size(), hz, kRate);
  return 2.0 * std::sqrt(std::max(power, 0.0)) / kWindow;
}

double Db(double ratio) { return 20.0 * std::log10(ratio); }

struct Levels {
  double mic = 0, player = 0, music = 0;
};

Levels Measure(const std::vector<int16_t>& s) {
  return {ToneAmplitude(s, kMicHz), ToneAmplitude(s, kPlayerHz), ToneAmplitude(s, kMusicHz)};
}

bool Signal(webrtc::PeerConnectionInterface* from, webrtc::PeerConnectionInterface* to,
            bool offer) {
  using webrtc::test::WaitUntil;
  rtc::scoped_refptr<webrtc::test::CreateObserver> created(
      new rtc::RefCountedObject<webrtc::test::CreateObserver>());
  if (offer) {
    from->CreateOffer(created.get(), webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
  } else {
    from->CreateAnswer(created.get(), webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
  }
  if (!WaitUntil([&] { return created->done(); }, 5000)) return false;
  std::unique_ptr<webrtc::SessionDescriptionInterface> desc = created->TakeDescription();
  if (!desc) return false;
  rtc::scoped_refptr<webrtc::test::SetObserver> set_local(
      new rtc::RefCountedObject<webrtc::test::SetObserver>());
  from->SetLocalDescription(set_local.get(), desc.release());
  if (!WaitUntil([&] { return set_local->done(); }, 5000) || !set_local->error().ok()) return false;
  // Nothing trickles: the description goes over with its candidates.
  if (!WaitUntil(
          [&] {
            std::string text;
            from->local_description()->ToString(&text);
            return text.find("a=candidate:") != std::string::npos;
          },
          5000)) {
    return false;
  }
  rtc::scoped_refptr<webrtc::test::SetObserver> set_remote(
      new rtc::RefCountedObject<webrtc::test::SetObserver>());
  to->SetRemoteDescription(set_remote.get(), from->local_description()->Clone().release());
  return WaitUntil([&] { return set_remote->done(); }, 5000) && set_remote->error().ok();
}

// The far peer: a platform factory of its own over a virtual device that
// captures silence and keeps what it plays.
struct FarPeer {
  FarPeer() {
    network = rtc::Thread::CreateWithSocketServer();
    worker = rtc::Thread::Create();
    signaling = rtc::Thread::Create();
    network->Start();
    worker->Start();
    signaling->Start();
    task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
    renderer = new webrtc::RecordingRenderer(kRate, 1, kRate * 120);
    adm = worker->Invoke<rtc::scoped_refptr<webrtc::AudioDeviceModule>>(RTC_FROM_HERE, [&] {
      return webrtc::CreateVirtualAudioDeviceModule(
          task_queue_factory.get(), webrtc::CreateSilenceCapturer(kRate),
          std::unique_ptr<webrtc::AudioRenderer>(renderer));
    });
    factory = webrtc::CreatePeerConnectionFactory(
        network.get(), worker.get(), signaling.get(), adm, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr);
    webrtc::PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = {"127.0.0.1"};
    factory->SetOptions(options);
  }
  ~FarPeer() {
    if (pc) pc->Close();
    pc = nullptr;
    factory = nullptr;
    worker->Invoke<void>(RTC_FROM_HERE, [&] { adm = nullptr; });
  }
  std::unique_ptr<rtc::Thread> network, worker, signaling;
  std::unique_ptr<webrtc::TaskQueueFactory> task_queue_factory;
  webrtc::RecordingRenderer* renderer = nullptr;  // owned by the device
  rtc::scoped_refptr<webrtc::AudioDeviceModule> adm;
  rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory;
  webrtc::test::RecordingObserver observer;
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc;
};

class SourceVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player_file_ = test::MakeAudioFile(
        "player.wav", "sine=frequency=" + std::to_string(kPlayerHz) + ":sample_rate=48000:duration=20",
        "-ac 1 -c:a pcm_s16le");
    music_file_ = test::MakeAudioFile(
        "music.wav", "sine=frequency=" + std::to_string(kMusicHz) + ":sample_rate=48000:duration=20",
        "-ac 1 -c:a pcm_s16le");
    ASSERT_FALSE(player_file_.empty());
    ASSERT_FALSE(music_file_.empty());

    task_queue_factory_ = webrtc::CreateDefaultTaskQueueFactory();
    local_renderer_ = new webrtc::RecordingRenderer(kRate, 1, kRate * 120);
    resource_ = ZcoreGlobalRtcResource::Instance(true);
    resource_->InitWebrtcThread(nullptr, nullptr, nullptr);
    auto adm = resource_->worker_thread()->Invoke<rtc::scoped_refptr<webrtc::AudioDeviceModule>>(
        RTC_FROM_HERE, [&] {
          // The lavfi sines peak at 1/8 of full scale; the microphone too,
          // so that three tones never reach the limiter.
          return webrtc::CreateVirtualAudioDeviceModule(
              task_queue_factory_.get(), webrtc::CreateSineCapturer(kRate, 1, kMicHz, 4096),
              std::unique_ptr<webrtc::AudioRenderer>(local_renderer_));
        });
    effecter_ = CreateAudioEffecter(true);
    player_mgr_ = CreateMediaPlayerMgr(false);
    resource_->Initialize(adm, effecter_, player_mgr_, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(resource_->pc_factory());
    webrtc::PeerConnectionFactoryInterface::Options options;
    options.network_allow_list = {"127.0.0.1"};
    resource_->pc_factory()->SetOptions(options);
  }

  void TearDown() override {
    if (local_pc_) local_pc_->Close();
    local_pc_ = nullptr;
    far_.reset();
    if (player_mgr_) player_mgr_->Stop(kPlayerId);
    if (effecter_) effecter_->StopMusicPlay(kMusicId);
    track_ = nullptr;
    ZcoreGlobalRtcResource::DestroyInstance();
    effecter_ = nullptr;
    player_mgr_ = nullptr;
  }

  // Both devices play `seconds` more; true when they did within a bound.
  bool Play(double seconds) {
    const size_t blocks = static_cast<size_t>(seconds * 100);
    const size_t local = local_renderer_->blocks() + blocks;
    const size_t far = far_->renderer->blocks() + blocks;
    return webrtc::test::WaitUntil(
        [&] { return local_renderer_->blocks() >= local && far_->renderer->blocks() >= far; },
        static_cast<int>(seconds * 1000) + 10000);
  }

  void SetVolumes(int player_publish, int player_playout, int music_publish, int music_playout) {
    ASSERT_EQ(0, player_mgr_->SetAudioPublishVolume(kPlayerId, player_publish));
    ASSERT_EQ(0, player_mgr_->SetAudioPlayoutVolume(kPlayerId, player_playout));
    effecter_->SetMusicPublishVolume(kMusicId, music_publish);
    effecter_->SetMusicPlayoutVolume(kMusicId, music_playout);
  }

  std::string player_file_, music_file_;
  std::unique_ptr<webrtc::TaskQueueFactory> task_queue_factory_;
  webrtc::RecordingRenderer* local_renderer_ = nullptr;  // owned by the device
  ZcoreGlobalRtcResource* resource_ = nullptr;
  rtc::scoped_refptr<webrtc::AudioEffecter> effecter_;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> player_mgr_;
  webrtc::test::RecordingObserver local_observer_;
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> local_pc_;
  rtc::scoped_refptr<webrtc::AudioTrackInterface> track_;
  std::unique_ptr<FarPeer> far_;
};

struct VolumeCase {
  int player_publish, player_playout, music_publish, music_playout;
};

TEST_F(SourceVolumeTest, FarSideHearsPublishVolumesLocalPlayoutPlayoutVolumes) {
  far_ = std::make_unique<FarPeer>();
  local_pc_ = resource_->CreatePeerConnection(ZcoreGlobalRtcResource::CreateRTCConfiguration(true),
                                              &local_observer_);
  far_->pc = far_->factory->CreatePeerConnection(
      ZcoreGlobalRtcResource::CreateRTCConfiguration(true), nullptr, nullptr, &far_->observer);
  ASSERT_TRUE(local_pc_ && far_->pc);
  // The device's tone goes out unprocessed: an echo canceller, a gain
  // control or a noise suppressor would change its level between runs.
  auto source = resource_->CreateAudioSource(true, {{"echo_cancellation", "false"},
                                                    {"auto_gain_control", "false"},
                                                    {"noise_suppression", "false"},
                                                    {"highpass_filter", "false"}});
  track_ = resource_->CreateAudioTrack(source.get(), "mic");
  ASSERT_TRUE(local_pc_->AddTrack(track_, {"local"}).ok());
  ASSERT_TRUE(Signal(local_pc_.get(), far_->pc.get(), true));
  ASSERT_TRUE(Signal(far_->pc.get(), local_pc_.get(), false));
  using State = webrtc::PeerConnectionInterface::PeerConnectionState;
  ASSERT_TRUE(webrtc::test::WaitUntil(
      [&] {
        return local_observer_.last_pc() == State::kConnected &&
               far_->observer.last_pc() == State::kConnected;
      },
      10000));

  webrtc::MediaPlayerSourceConfig player;
  player.player_id = kPlayerId;
  player.path = player_file_;
  player.loop_count = -1;
  player.publish = true;
  ASSERT_EQ(0, player_mgr_->Open(player));
  // Auto play belongs to the engine above; here the test plays once open.
  ASSERT_TRUE(webrtc::test::WaitUntil(
      [&] { return player_mgr_->GetPlayerState(kPlayerId) == webrtc::kPlayerStateOpenCompleted; },
      5000));
  ASSERT_EQ(0, player_mgr_->Play(kPlayerId));
  webrtc::AudioMusicParam music;
  music.musicId = kMusicId;
  music.musicSourcePath = music_file_;
  music.loopCount = -1;
  music.publish = true;
  ASSERT_EQ(0, effecter_->StartMusicPlay(music));

  // The reference: every volume at 100, after the jitter buffers settle.
  SetVolumes(100, 100, 100, 100);
  ASSERT_TRUE(Play(3.0));
  const Levels far_ref = Measure(far_->renderer->samples());
  const Levels local_ref = Measure(local_renderer_->samples());
  ASSERT_GT(far_ref.mic, 4096 * 0.3) << "the far side does not hear the microphone";
  ASSERT_GT(far_ref.player, 4096 * 0.3) << "the far side does not hear the player";
  ASSERT_GT(far_ref.music, 4096 * 0.3) << "the far side does not hear the music";
  ASSERT_GT(local_ref.player, 4096 * 0.5) << "the local playout lacks the player";
  ASSERT_GT(local_ref.music, 4096 * 0.5) << "the local playout lacks the music";
  // The microphone is sent, never played back here.
  EXPECT_LT(local_ref.mic, local_ref.player * 0.01);

  const VolumeCase cases[] = {
      {50, 25, 35, 70},
      {80, 60, 20, 40},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.player_publish << "/" << c.player_playout
                                    << ", music " << c.music_publish << "/" << c.music_playout);
    SetVolumes(c.player_publish, c.player_playout, c.music_publish, c.music_playout);
    ASSERT_TRUE(Play(2.0));
    const Levels far = Measure(far_->renderer->samples());
    const Levels local = Measure(local_renderer_->samples());
    EXPECT_NEAR(Db(far.mic / far_ref.mic), 0.0, 1.0);
    EXPECT_NEAR(Db(far.player / far_ref.player), Db(c.player_publish / 100.0), 1.0);
    EXPECT_NEAR(Db(far.music / far_ref.music), Db(c.music_publish / 100.0), 1.0);
    EXPECT_NEAR(Db(local.player / local_ref.player), Db(c.player_playout / 100.0), 1.0);
    EXPECT_NEAR(Db(local.music / local_ref.music), Db(c.music_playout / 100.0), 1.0);
    EXPECT_LT(local.mic, local_ref.player * 0.01);
  }
}

}  // namespace
}  // namespace zelk
