// Audio between two of our peer connections on loopback (ICE, DTLS-SRTP),
// each with the real voice engine over one shared virtual audio device: a
// tone captured goes out on the caller's track and comes back out of the
// device's playout. The device runs in real time, so checks are loose and
// every wait is bounded.
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "api/call/call_factory_interface.h"
#include "api/task_queue/task_queue_factory.h"
#include "gtest/gtest.h"
#include "media/engine/media_engine.h"
#include "media/engine/webrtc_voice_engine.h"
#include "modules/audio_device/audio_device_impl.h"
#include "pc/test/media_peer_pair.h"

namespace webrtc {
namespace {

constexpr int kRate = 48000;

double Frequency(const std::vector<int16_t>& s) {
  size_t crossings = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  return crossings / 2.0 / (static_cast<double>(s.size()) / kRate);
}

double Rms(const std::vector<int16_t>& s) {
  double sum = 0;
  for (int16_t v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / s.size());
}

// Counts the media events one peer connection reports (media threads).
class EventCounter : public FirstMediaFrameObserver, public StreamStatisticsObserver {
 public:
  void OnFirstAudioFrame(int64_t) override { ++first_audio; }
  void OnFirstVideoFrame(int64_t, const VideoFrame&) override {}
  void OnSendFirstLocalVideoFrame(int) override {}
  void OnSendFirstLocalAudioFrame() override { ++first_local_audio; }
  void OnAudioLevel(double level) override {
    std::lock_guard<std::mutex> lock(mu);
    levels.push_back(level);
  }
  double MaxLevel() {
    std::lock_guard<std::mutex> lock(mu);
    double m = 0;
    for (double l : levels) m = std::max(m, l);
    return m;
  }
  std::atomic<int> first_audio{0};
  std::atomic<int> first_local_audio{0};
  std::mutex mu;
  std::vector<double> levels;
};

class AudioPeerConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    task_queue_factory_ = CreateDefaultTaskQueueFactory();
    renderer_ = new RecordingRenderer(kRate, 1, kRate * 30);
    cricket::MediaEngineDependencies deps;
    deps.task_queue_factory = task_queue_factory_.get();
    deps.adm = CreateVirtualAudioDeviceModule(task_queue_factory_.get(),
                                              CreateSineCapturer(kRate, 1, 523.0, 9000),
                                              std::unique_ptr<AudioRenderer>(renderer_));
    engine_ = cricket::CreateMediaEngine(std::move(deps));
    ASSERT_TRUE(engine_->Init());
    ASSERT_NE(engine_->voice(), nullptr);
    // One device plays what it captured: an echo canceller would take the
    // tone for echo and eat it.
    cricket::AudioOptions plain;
    plain.echo_cancellation = false;
    plain.noise_suppression = false;
    plain.auto_gain_control = false;
    static_cast<cricket::WebRtcVoiceEngine*>(engine_->voice())->ApplyOptions(plain);
    calls_ = CreateCallFactory();
    test::MediaPeerPair::Options options;
    options.video = false;
    options.media_engine = engine_.get();
    options.call_factory = calls_.get();
    options.task_queue_factory = task_queue_factory_.get();
    pair_ = std::make_unique<test::MediaPeerPair>(options);
  }
  void TearDown() override {
    pair_.reset();
    calls_.reset();
    // The engine lives on the worker thread of the pair, which is gone; what
    // is left needs no thread of its own.
    engine_.reset();
  }

  cricket::WebRtcVoiceMediaChannel* Voice(PeerConnection* pc, PeerConnectionInterface* proxy) {
    return static_cast<cricket::WebRtcVoiceMediaChannel*>(
        pc->media_channel_for_testing(test::MediaPeerPair::MidOf(proxy, cricket::MEDIA_TYPE_AUDIO)));
  }

  std::vector<int16_t> WaitForTone(double seconds) {
    std::vector<int16_t> out;
    test::WaitUntil(
        [&] {
          const std::vector<int16_t> s = renderer_->samples();
          size_t first = 0;
          while (first < s.size() && std::abs(int{s[first]}) < 500) ++first;
          const size_t wanted = static_cast<size_t>(seconds * kRate);
          if (first >= s.size() || s.size() - first < wanted + kRate / 2) return false;
          out.assign(s.end() - wanted, s.end());
          return true;
        },
        15000);
    return out;
  }

  std::unique_ptr<TaskQueueFactory> task_queue_factory_;
  RecordingRenderer* renderer_ = nullptr;  // owned by the device
  std::unique_ptr<cricket::MediaEngineInterface> engine_;
  std::unique_ptr<CallFactoryInterface> calls_;
  std::unique_ptr<test::MediaPeerPair> pair_;
};

TEST_F(AudioPeerConnectionTest, ToneCrossesTwoPeerConnections) {
  EventCounter caller_events, callee_events;
  pair_->caller_proxy()->SetFirstMediaFrameObserver(&caller_events);
  pair_->caller_proxy()->SetStatisticsObserver(&caller_events);
  pair_->callee_proxy()->SetFirstMediaFrameObserver(&callee_events);
  pair_->callee_proxy()->SetStatisticsObserver(&callee_events);
  ASSERT_TRUE(pair_->Connect());
  cricket::WebRtcVoiceMediaChannel* caller = Voice(pair_->caller(), pair_->caller_proxy());
  cricket::WebRtcVoiceMediaChannel* callee = Voice(pair_->callee(), pair_->callee_proxy());
  ASSERT_NE(caller, nullptr);
  ASSERT_NE(callee, nullptr);
  // One device captures for both sides; the callee sends silence so that
  // the playout holds one copy of the tone, not two that may cancel.
  pair_->worker_thread()->Invoke<void>(RTC_FROM_HERE, [&] {
    cricket::VoiceMediaInfo info;
    callee->GetStats(&info);
    for (const auto& sender : info.senders) callee->SetAudioSend(sender.ssrc, false, nullptr);
  });
  const std::vector<int16_t> played = WaitForTone(1.0);
  ASSERT_FALSE(played.empty()) << "no tone came out";
  EXPECT_NEAR(Frequency(played), 523, 40);
  EXPECT_GT(Rms(played), 9000 / std::sqrt(2.0) * 0.2);

  cricket::VoiceMediaInfo caller_info, callee_info;
  pair_->worker_thread()->Invoke<void>(RTC_FROM_HERE, [&] {
    caller->GetStats(&caller_info);
    callee->GetStats(&callee_info);
  });
  ASSERT_EQ(caller_info.senders.size(), 1u);
  ASSERT_EQ(callee_info.receivers.size(), 1u);
  EXPECT_GT(caller_info.senders[0].stats.packets_sent, 20u);
  EXPECT_GT(callee_info.receivers[0].stats.packets_rcvd, 20u);
  EXPECT_EQ(callee_info.receivers[0].stats.codec_name, "opus");
  // Both directions run: the callee's muted stream still reaches the caller.
  ASSERT_EQ(caller_info.receivers.size(), 1u);
  EXPECT_GT(caller_info.receivers[0].stats.packets_rcvd, 20u);

  // The media events arrived through the peer connections' observers:
  // once each for the first frames, and levels as the audio flowed (the
  // callee plays a tone of about 9000 / 32767).
  EXPECT_EQ(caller_events.first_local_audio.load(), 1);
  EXPECT_EQ(callee_events.first_audio.load(), 1);
  EXPECT_EQ(caller_events.first_audio.load(), 1);  // it plays the callee's silence
  EXPECT_GT(callee_events.MaxLevel(), 0.1);
  EXPECT_GT(caller_events.MaxLevel(), 0.1);  // its own capture level
  pair_->caller_proxy()->SetFirstMediaFrameObserver(nullptr);
  pair_->caller_proxy()->SetStatisticsObserver(nullptr);
  pair_->callee_proxy()->SetFirstMediaFrameObserver(nullptr);
  pair_->callee_proxy()->SetStatisticsObserver(nullptr);
}

}  // namespace
}  // namespace webrtc
