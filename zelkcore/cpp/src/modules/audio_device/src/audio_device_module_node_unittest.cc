/*
 * Exercises an AudioDeviceModuleNode from outside, first before Init and then through one full
 * session. Before Init the calls tested fail or answer false, except Terminate, which returns 0.
 * After Init the session runs in order: set a format, initialise, start and stop playout, then
 * recording, then terminate. Success metrics are read at the end to show that repeated calls did
 * not count twice.
 */
#include "modules/audio_device/src/audio_device_module_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/task_queue/task_queue_factory.h"
#include "system_wrappers/include/metrics.h"

namespace zelk {
namespace {

class AudioDeviceModuleNodeTest : public ::testing::Test {
 protected:
  // The factory is declared before the module because the module is created from its raw pointer
  // and must be destroyed first. Metrics are process-wide, so they are reset here to keep one
  // test's samples out of the next.
  AudioDeviceModuleNodeTest()
      : factory_(webrtc::CreateDefaultTaskQueueFactory()),
        adm_(AudioDeviceModuleNode::Create(factory_.get())) {
    webrtc::metrics::Reset();
  }
  ~AudioDeviceModuleNodeTest() override { adm_->Terminate(); }

  std::unique_ptr<webrtc::TaskQueueFactory> factory_;
  rtc::scoped_refptr<AudioDeviceModuleNode> adm_;
};

// The zero sample count at the end shows that a refused InitPlayout is not recorded as a success.
TEST_F(AudioDeviceModuleNodeTest, EverythingRefusedBeforeInit) {
  bool flag = true;
  uint16_t delay = 0;
  int32_t volume = 0;
  char name[webrtc::kAdmMaxDeviceNameSize];
  std::vector<int16_t> data(160);
  EXPECT_FALSE(adm_->Initialized());
  EXPECT_EQ(0, adm_->Terminate());
  EXPECT_EQ(-1, adm_->PlayoutDevices());
  EXPECT_EQ(-1, adm_->RecordingDevices());
  EXPECT_EQ(-1, adm_->PlayoutDeviceName(0, name, nullptr));
  EXPECT_EQ(-1, adm_->InitPlayout());
  EXPECT_EQ(-1, adm_->InitRecording());
  EXPECT_EQ(-1, adm_->StartPlayout());
  EXPECT_EQ(-1, adm_->StartRecording());
  EXPECT_EQ(-1, adm_->StopPlayout());
  EXPECT_FALSE(adm_->Playing());
  EXPECT_FALSE(adm_->Recording());
  EXPECT_FALSE(adm_->PlayoutIsInitialized());
  EXPECT_EQ(-1, adm_->PlayoutIsAvailable(&flag));
  EXPECT_EQ(-1, adm_->SetStereoPlayout(true));
  EXPECT_EQ(-1, adm_->PlayoutDelay(&delay));
  EXPECT_EQ(-1, adm_->SetRecordVolume(80));
  EXPECT_EQ(-1, adm_->RecordVolume(&volume));
  EXPECT_EQ(-1, adm_->SetMicFormat(2, 48000));
  EXPECT_EQ(-1, adm_->Write(data.data(), 320, 0));
  EXPECT_EQ(-1, adm_->SetOutFormat(2, 48000));
  EXPECT_FALSE(adm_->AddNodeOutPlaySink(nullptr));
  EXPECT_EQ(0, webrtc::metrics::NumSamples("WebRTC.Audio.InitPlayoutSuccess"));
}

TEST_F(AudioDeviceModuleNodeTest, DrivesTheNodeOnceInitialised) {
  ASSERT_EQ(0, adm_->Init());
  AudioDeviceNode* node = adm_->node();
  // A second Init must keep the same node, or pointers obtained from node() earlier would dangle.
  ASSERT_EQ(0, adm_->Init());
  EXPECT_EQ(node, adm_->node());
  EXPECT_EQ(1, adm_->PlayoutDevices());
  EXPECT_EQ(-1, adm_->GetAudioTrackPlayoutPosition());
  int32_t volume = 0;
  ASSERT_EQ(0, adm_->SetRecordVolume(80));
  ASSERT_EQ(0, adm_->RecordVolume(&volume));
  EXPECT_EQ(80, volume);
  char name[webrtc::kAdmMaxDeviceNameSize];
  ASSERT_EQ(0, adm_->RecordingDeviceName(0, name, nullptr));
  EXPECT_STREQ("name_record_node", name);

  // The format is set before InitPlayout, which is what carries the node's 48000 Hz into the
  // device buffer.
  ASSERT_EQ(0, adm_->SetOutFormat(1, 48000));
  ASSERT_EQ(0, adm_->InitPlayout());
  ASSERT_EQ(0, adm_->InitPlayout());  // already: not counted again
  EXPECT_EQ(48000u, adm_->GetAudioDeviceBuffer()->PlayoutSampleRate());
  // Stereo can no longer be switched once playout is initialised.
  EXPECT_EQ(-1, adm_->SetStereoPlayout(true));
  ASSERT_EQ(0, adm_->StartPlayout());
  ASSERT_EQ(0, adm_->StartPlayout());  // playing: not restarted
  EXPECT_TRUE(adm_->Playing());
  ASSERT_EQ(0, adm_->StopPlayout());
  EXPECT_FALSE(adm_->Playing());

  ASSERT_EQ(0, adm_->SetStereoRecording(true));
  EXPECT_EQ(2u, adm_->GetAudioDeviceBuffer()->RecordingChannels());
  ASSERT_EQ(0, adm_->InitRecording());
  // The node's format wins at InitRecording: 8000 Hz mono.
  EXPECT_EQ(1u, adm_->GetAudioDeviceBuffer()->RecordingChannels());
  EXPECT_EQ(-1, adm_->SetStereoRecording(true));
  ASSERT_EQ(0, adm_->StartRecording());
  std::vector<int16_t> data(160);
  // At 8000 Hz mono a 10 ms block is 80 samples or 160 bytes, so 320 bytes make two blocks.
  EXPECT_EQ(320, adm_->Write(data.data(), 320, 0));
  ASSERT_EQ(0, adm_->StopRecording());

  // Exactly one event each, although InitPlayout and StartPlayout were both called twice.
  EXPECT_EQ(1, webrtc::metrics::NumEvents("WebRTC.Audio.InitPlayoutSuccess", true));
  EXPECT_EQ(1, webrtc::metrics::NumEvents("WebRTC.Audio.StartPlayoutSuccess", true));
  EXPECT_EQ(1, webrtc::metrics::NumEvents("WebRTC.Audio.StopPlayoutSuccess", true));
  EXPECT_EQ(1, webrtc::metrics::NumEvents("WebRTC.Audio.InitRecordingSuccess", true));
  EXPECT_EQ(1, webrtc::metrics::NumEvents("WebRTC.Audio.StartRecordingSuccess", true));
  EXPECT_EQ(1, webrtc::metrics::NumEvents("WebRTC.Audio.StopRecordingSuccess", true));

  ASSERT_EQ(0, adm_->Terminate());
  EXPECT_FALSE(adm_->Initialized());
  EXPECT_EQ(-1, adm_->SetMicFormat(1, 16000));
}

}  // namespace
}  // namespace zelk
