#ifndef MODULES_AUDIO_DEVICE_SRC_AUDIO_DEVICE_NODE_H_
#define MODULES_AUDIO_DEVICE_SRC_AUDIO_DEVICE_NODE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/audio_device/audio_device_buffer.h"
#include "modules/audio_device/audio_device_generic.h"
#include "modules/audio_device/src/audio_node_interfaces.h"
#include "rtc_base/event.h"
#include "rtc_base/platform_thread.h"
#include "rtc_base/synchronization/mutex.h"

namespace zelk {

// A software audio device: what the owner writes is recorded, and a thread
// of its own pulls 10 ms of playout from the engine each period and hands it
// to the playout sinks. Both formats start at 8000 Hz mono.
//
// One mutex guards all state. It is released around the calls into the
// engine (delivering recorded blocks, requesting playout) and held while
// the sinks run, so a sink must not call back into the node.
class AudioDeviceNode : public webrtc::AudioDeviceGeneric,
                        public AudioNodeInput,
                        public AudioNodeOutput {
 public:
  AudioDeviceNode();
  ~AudioDeviceNode() override;

  int32_t ActiveAudioLayer(webrtc::AudioDeviceModule::AudioLayer& audioLayer) const override;  // NOLINT
  InitStatus Init() override;
  int32_t Terminate() override;
  bool Initialized() const override;

  int16_t PlayoutDevices() override;
  int16_t RecordingDevices() override;
  int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                            char guid[webrtc::kAdmMaxGuidSize]) override;
  int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override;
  int32_t SetPlayoutDevice(uint16_t index) override;
  int32_t SetRecordingDevice(uint16_t index) override;

  int32_t PlayoutIsAvailable(bool& available) override;  // NOLINT
  int32_t InitPlayout() override;
  bool PlayoutIsInitialized() const override;
  int32_t RecordingIsAvailable(bool& available) override;  // NOLINT
  int32_t InitRecording() override;
  bool RecordingIsInitialized() const override;

  int32_t StartPlayout() override;
  int32_t StopPlayout() override;
  bool Playing() const override;
  int32_t StartRecording() override;
  int32_t StopRecording() override;
  bool Recording() const override;

  int32_t InitSpeaker() override;
  bool SpeakerIsInitialized() const override;
  int32_t InitMicrophone() override;
  bool MicrophoneIsInitialized() const override;

  int32_t SpeakerVolumeIsAvailable(bool& available) override;  // NOLINT
  int32_t SetSpeakerVolume(uint32_t volume) override;
  int32_t SpeakerVolume(uint32_t& volume) const override;     // NOLINT
  int32_t MaxSpeakerVolume(uint32_t& volume) const override;  // NOLINT
  int32_t MinSpeakerVolume(uint32_t& volume) const override;  // NOLINT
  int32_t MicrophoneVolumeIsAvailable(bool& available) override;  // NOLINT
  int32_t SetMicrophoneVolume(uint32_t volume) override;
  int32_t MicrophoneVolume(uint32_t& volume) const override;     // NOLINT
  int32_t MaxMicrophoneVolume(uint32_t& volume) const override;  // NOLINT
  int32_t MinMicrophoneVolume(uint32_t& volume) const override;  // NOLINT
  int32_t SpeakerMuteIsAvailable(bool& available) override;      // NOLINT
  int32_t SetSpeakerMute(bool enable) override;
  int32_t SpeakerMute(bool& enabled) const override;              // NOLINT
  int32_t MicrophoneMuteIsAvailable(bool& available) override;    // NOLINT
  int32_t SetMicrophoneMute(bool enable) override;
  int32_t MicrophoneMute(bool& enabled) const override;  // NOLINT

  int32_t StereoPlayoutIsAvailable(bool& available) override;  // NOLINT
  int32_t SetStereoPlayout(bool enable) override;
  int32_t StereoPlayout(bool& enabled) const override;           // NOLINT
  int32_t StereoRecordingIsAvailable(bool& available) override;  // NOLINT
  int32_t SetStereoRecording(bool enable) override;
  int32_t StereoRecording(bool& enabled) const override;  // NOLINT

  int32_t PlayoutDelay(uint16_t& delayMS) const override;  // NOLINT

  bool BuiltInAECIsAvailable() const override;
  bool BuiltInAGCIsAvailable() const override;
  bool BuiltInNSIsAvailable() const override;
  int32_t EnableBuiltInAEC(bool enable) override;
  int32_t EnableBuiltInAGC(bool enable) override;
  int32_t EnableBuiltInNS(bool enable) override;
  int32_t GetPlayoutUnderrunCount() const override;

  void AttachAudioBuffer(webrtc::AudioDeviceBuffer* audio_buffer) override;

  int32_t SetMicFormat(size_t channels, uint32_t sample_rate) override;
  int32_t Write(const void* data, size_t size_bytes, int64_t timestamp_ms) override;
  int32_t SetOutFormat(size_t channels, uint32_t sample_rate) override;
  bool AddNodeOutPlaySink(NodeOutPlaySink* sink) override;
  void RemoveNodeOutPlaySink(NodeOutPlaySink* sink) override;

  // The recording delay passed with the last written block (for tests).
  uint32_t recording_delay_ms() const;

 private:
  bool PlayThreadProcess();
  // Makes the playout buffer hold at least `bytes` and one block of the
  // current format; it never shrinks while playing.
  bool EnsurePlayoutBuffer(size_t bytes);

  mutable webrtc::Mutex mutex_;
  webrtc::AudioDeviceBuffer* audio_buffer_ = nullptr;
  bool initialized_ = false;
  bool recording_ = false;
  bool playing_ = false;
  bool rec_is_initialized_ = false;
  bool play_is_initialized_ = false;
  size_t playout_bytes_10ms_ = 0;
  uint32_t recording_frames_10ms_ = 0;
  uint32_t playout_frames_10ms_ = 0;
  uint32_t recording_sample_rate_ = 8000;
  uint32_t playout_sample_rate_ = 8000;
  uint8_t recording_channels_ = 1;
  uint8_t playout_channels_ = 1;
  // The most channels the playout had since it started.
  uint8_t max_playout_channels_ = 1;
  std::unique_ptr<uint8_t[]> playout_buffer_;
  size_t playout_buffer_capacity_ = 0;
  std::vector<NodeOutPlaySink*> sinks_;
  rtc::PlatformThread playout_thread_;
  // Set to end a period's wait early when playout stops.
  rtc::Event wake_{/*manual_reset=*/true, /*initially_signaled=*/false};
  uint32_t play_delay_ms_ = 0;
  uint32_t recording_delay_ms_ = 0;
  int64_t period_start_ms_ = 0;
};

}  // namespace zelk

#endif  // MODULES_AUDIO_DEVICE_SRC_AUDIO_DEVICE_NODE_H_
