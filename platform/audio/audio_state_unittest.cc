/*
 * Checks when the shared audio state starts and stops a virtual device, using sources and senders
 * that do no audio work. Each test adds and removes streams through the state and then asks the
 * device whether it is playing or recording. The fixture keeps its own references to the device
 * and the mixer so that both can be inspected from outside the state.
 */
#include "audio/audio_state.h"

#include <memory>

#include "api/task_queue/task_queue_factory.h"
#include "gtest/gtest.h"
#include "modules/audio_device/audio_device_impl.h"
#include "modules/audio_mixer/audio_mixer_impl.h"

namespace webrtc {
namespace {

class SilentSource : public AudioMixer::Source {
 public:
  // The mixer may poll this source while the device plays; a muted answer means the frame need not
  // be filled.
  AudioFrameInfo GetAudioFrameWithInfo(int, AudioFrame*) override {
    return AudioFrameInfo::kMuted;
  }
  int Ssrc() const override { return 7; }
  int PreferredSampleRate() const override { return 16000; }
};

class NullSender : public AudioSender {
 public:
  void SendAudioData(std::unique_ptr<AudioFrame>) override {}
};

class AudioStateTest : public ::testing::Test {
 protected:
  AudioStateTest() : task_queue_factory_(CreateDefaultTaskQueueFactory()) {
    adm_ = CreateVirtualAudioDeviceModule(task_queue_factory_.get(),
                                          CreateSilenceCapturer(48000, 1),
                                          CreateDiscardRenderer(48000, 1));
    EXPECT_EQ(adm_->Init(), 0);
    AudioState::Config config;
    config.audio_device_module = adm_;
    config.audio_mixer = mixer_;
    state_ = AudioState::Create(config);
  }
  ~AudioStateTest() override {
    // The state goes first, so that its destructor stops and unregisters from a device that is
    // still initialised.
    state_ = nullptr;
    adm_->Terminate();
  }

  std::unique_ptr<TaskQueueFactory> task_queue_factory_;
  // Made by its initialiser, so it already exists when the constructor body puts it into the
  // configuration.
  rtc::scoped_refptr<AudioMixerImpl> mixer_ = AudioMixerImpl::Create();
  rtc::scoped_refptr<AudioDeviceModuleImpl> adm_;
  rtc::scoped_refptr<AudioState> state_;
};

TEST_F(AudioStateTest, PlayoutRunsWhileAReceivingStreamExists) {
  SilentSource a, b;
  EXPECT_FALSE(adm_->Playing());
  state_->AddReceivingStream(&a);
  EXPECT_TRUE(adm_->Playing());
  EXPECT_EQ(mixer_->source_count(), 1u);
  state_->AddReceivingStream(&b);
  state_->RemoveReceivingStream(&a);
  EXPECT_TRUE(adm_->Playing());
  state_->RemoveReceivingStream(&b);
  EXPECT_FALSE(adm_->Playing());
  EXPECT_EQ(mixer_->source_count(), 0u);
}

TEST_F(AudioStateTest, PlayerSourcesKeepPlayoutAndIgnoreThePlayoutSwitch) {
  SilentSource stream, player;
  // With the switch off a receiving stream alone must not start playout, while a player source
  // must.
  state_->SetPlayout(false);
  state_->AddReceivingStream(&stream);
  EXPECT_FALSE(adm_->Playing());
  state_->AddAudioPlayerSource(&player);
  EXPECT_TRUE(adm_->Playing());
  state_->SetPlayout(true);
  state_->RemoveReceivingStream(&stream);
  EXPECT_TRUE(adm_->Playing());  // the player is still there
  state_->RemoveAudioPlayerSource(&player);
  EXPECT_FALSE(adm_->Playing());
  state_->RemoveAudioPlayerSource(&player);  // twice is harmless
}

TEST_F(AudioStateTest, RecordingRunsWhileASendingStreamExists) {
  NullSender a, b;
  state_->AddSendingStream(&a, 48000, 1);
  EXPECT_TRUE(adm_->Recording());
  state_->AddSendingStream(&b, 16000, 2);
  // The second sender has to keep recording alive after the first one leaves.
  state_->RemoveSendingStream(&a);
  EXPECT_TRUE(adm_->Recording());
  state_->RemoveSendingStream(&b);
  EXPECT_FALSE(adm_->Recording());
  state_->SetRecording(false);
  state_->AddSendingStream(&a, 48000, 1);
  EXPECT_FALSE(adm_->Recording());
  // Turning the switch back on must start recording by itself, since the sender was added while it
  // was off.
  state_->SetRecording(true);
  EXPECT_TRUE(adm_->Recording());
  state_->RemoveSendingStream(&a);
}

}  // namespace
}  // namespace webrtc
