// Audio between our peer connection (real voice engine, virtual audio
// device) and an independent peer, python3-aiortc, on loopback: Opus both
// ways over DTLS-SRTP. Each side sends its own tone and reports the
// frequency it hears. Real time on both sides: bounded waits, loose checks.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/create_peerconnection_factory.h"
#include "api/jsep.h"
#include "gtest/gtest.h"
#include "modules/audio_device/audio_device_impl.h"
#include "pc/peer_connection_test_util.h"
#include "pc/test/aiortc_peer_process.h"

namespace webrtc {
namespace {

constexpr int kRate = 48000;
constexpr double kOurTone = 523.0;
constexpr double kTheirTone = 880.0;

double Frequency(const std::vector<int16_t>& s) {
  size_t crossings = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  return crossings / 2.0 / (static_cast<double>(s.size()) / kRate);
}

class AudioAiortcInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    task_queue_factory_ = CreateDefaultTaskQueueFactory();
    renderer_ = new RecordingRenderer(kRate, 1, kRate * 30);
    adm_ = CreateVirtualAudioDeviceModule(task_queue_factory_.get(),
                                          CreateSineCapturer(kRate, 1, kOurTone, 9000),
                                          std::unique_ptr<AudioRenderer>(renderer_));
    factory_ = CreatePeerConnectionFactory(nullptr, nullptr, nullptr, adm_, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr);
    ASSERT_TRUE(factory_);
    pc_ = test::AiortcPeerProcess::CreateLoopbackPeerConnection(factory_.get(), &observer_);
    ASSERT_TRUE(pc_);
  }

  void TearDown() override {
    peer_.Stop();
    if (pc_) pc_->Close();
    pc_ = nullptr;
    factory_ = nullptr;
    adm_ = nullptr;
  }

  std::unique_ptr<TaskQueueFactory> task_queue_factory_;
  RecordingRenderer* renderer_ = nullptr;  // owned by the device
  rtc::scoped_refptr<AudioDeviceModule> adm_;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  test::RecordingObserver observer_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
  test::AiortcPeerProcess peer_;
};

TEST_F(AudioAiortcInteropTest, OpusToneBothWays) {
  ASSERT_TRUE(peer_.Start("platform/audio/test/aiortc_audio_peer.py",
                          {std::to_string(kTheirTone)}));
  rtc::scoped_refptr<AudioSourceInterface> source =
      factory_->CreateAudioSource(cricket::AudioOptions());
  ASSERT_TRUE(pc_->AddTrack(factory_->CreateAudioTrack("mic", source.get()), {"stream"}).ok());
  ASSERT_TRUE(peer_.OfferAndAcceptAnswer(pc_.get(), [](std::string* sdp) {
    EXPECT_NE(sdp->find("opus/48000/2"), std::string::npos);
  }));

  // They hear our tone.
  ASSERT_TRUE(peer_.WaitUntil([&] { return peer_.Find("event", "audio") != nullptr; }, 30000))
      << "aiortc heard no audio";
  const Json::Value& heard = *peer_.Find("event", "audio");
  EXPECT_NEAR(heard["frequency"].asDouble(), kOurTone, 40);
  EXPECT_GT(heard["rms"].asDouble(), 9000 / std::sqrt(2.0) * 0.2);

  // We hear theirs.
  std::vector<int16_t> played;
  peer_.WaitUntil(
      [&] {
        const std::vector<int16_t> s = renderer_->samples();
        size_t first = 0;
        while (first < s.size() && std::abs(int{s[first]}) < 500) ++first;
        if (first >= s.size() || s.size() - first < static_cast<size_t>(2 * kRate)) return false;
        played.assign(s.end() - kRate, s.end());
        return true;
      },
      20000);
  ASSERT_FALSE(played.empty()) << "no audio from aiortc came out";
  EXPECT_NEAR(Frequency(played), kTheirTone, 50);
}

}  // namespace
}  // namespace webrtc
