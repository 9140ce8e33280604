#ifndef MODULES_AUDIO_DEVICE_AUDIO_DEVICE_IMPL_H_
#define MODULES_AUDIO_DEVICE_AUDIO_DEVICE_IMPL_H_

#include <memory>

#include "api/scoped_refptr.h"
#include "modules/audio_device/audio_capturer_renderer.h"
#include "modules/audio_device/audio_device_buffer.h"
#include "modules/audio_device/audio_device_generic.h"
#include "modules/audio_device/include/audio_device.h"

namespace webrtc {

// The generic module: the AudioDeviceModule contract over one
// AudioDeviceGeneric device and the AudioDeviceBuffer between the device and
// the engine. Every operation but RegisterAudioCallback, Initialized and
// Terminate refuses (-1, false) before Init. Driven from one thread (the
// voice engine's worker thread).
class AudioDeviceModuleImpl : public AudioDeviceModule {
 public:
  AudioDeviceModuleImpl(AudioLayer audio_layer, std::unique_ptr<AudioDeviceGeneric> device,
                        TaskQueueFactory* task_queue_factory);
  ~AudioDeviceModuleImpl() override;

  int32_t ActiveAudioLayer(AudioLayer* audioLayer) const override;
  int32_t RegisterAudioCallback(AudioTransport* audioCallback) override;
  int32_t Init() override;
  int32_t Terminate() override;
  bool Initialized() const override;

  int16_t PlayoutDevices() override;
  int16_t RecordingDevices() override;
  int32_t PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                            char guid[kAdmMaxGuidSize]) override;
  int32_t RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                              char guid[kAdmMaxGuidSize]) override;

  int32_t SetRecordVolume(int32_t volume) override;
  int32_t RecordVolume(int32_t* volume) const override;
  int32_t SetPlayoutVolume(int32_t volume) override;
  int32_t PlayoutVolume(int32_t* volume) const override;

  int32_t SetPlayoutDevice(uint16_t index) override;
  int32_t SetPlayoutDevice(WindowsDeviceType device) override;
  int32_t SetRecordingDevice(uint16_t index) override;
  int32_t SetRecordingDevice(WindowsDeviceType device) override;

  int32_t PlayoutIsAvailable(bool* available) override;
  int32_t InitPlayout() override;
  bool PlayoutIsInitialized() const override;
  int32_t RecordingIsAvailable(bool* available) override;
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

  int32_t SpeakerVolumeIsAvailable(bool* available) override;
  int32_t SetSpeakerVolume(uint32_t volume) override;
  int32_t SpeakerVolume(uint32_t* volume) const override;
  int32_t MaxSpeakerVolume(uint32_t* maxVolume) const override;
  int32_t MinSpeakerVolume(uint32_t* minVolume) const override;
  int32_t MicrophoneVolumeIsAvailable(bool* available) override;
  int32_t SetMicrophoneVolume(uint32_t volume) override;
  int32_t MicrophoneVolume(uint32_t* volume) const override;
  int32_t MaxMicrophoneVolume(uint32_t* maxVolume) const override;
  int32_t MinMicrophoneVolume(uint32_t* minVolume) const override;
  int32_t SpeakerMuteIsAvailable(bool* available) override;
  int32_t SetSpeakerMute(bool enable) override;
  int32_t SpeakerMute(bool* enabled) const override;
  int32_t MicrophoneMuteIsAvailable(bool* available) override;
  int32_t SetMicrophoneMute(bool enable) override;
  int32_t MicrophoneMute(bool* enabled) const override;

  int32_t StereoPlayoutIsAvailable(bool* available) const override;
  int32_t SetStereoPlayout(bool enable) override;
  int32_t StereoPlayout(bool* enabled) const override;
  int32_t StereoRecordingIsAvailable(bool* available) const override;
  int32_t SetStereoRecording(bool enable) override;
  int32_t StereoRecording(bool* enabled) const override;

  int32_t PlayoutDelay(uint16_t* delayMS) const override;

  bool BuiltInAECIsAvailable() const override;
  bool BuiltInAGCIsAvailable() const override;
  bool BuiltInNSIsAvailable() const override;
  int32_t EnableBuiltInAEC(bool enable) override;
  int32_t EnableBuiltInAGC(bool enable) override;
  int32_t EnableBuiltInNS(bool enable) override;
  int32_t GetPlayoutUnderrunCount() const override;

  // For tests: the buffer between the device and the transport.
  AudioDeviceBuffer* GetAudioDeviceBuffer() { return &audio_device_buffer_; }

 private:
  const AudioLayer audio_layer_;
  AudioDeviceBuffer audio_device_buffer_;
  const std::unique_ptr<AudioDeviceGeneric> audio_device_;
  bool initialized_ = false;
};

// A module over the virtual device: capture from `capturer`, playout to
// `renderer` (either may be null: that direction is then unavailable).
rtc::scoped_refptr<AudioDeviceModuleImpl> CreateVirtualAudioDeviceModule(
    TaskQueueFactory* task_queue_factory, std::unique_ptr<AudioCapturer> capturer,
    std::unique_ptr<AudioRenderer> renderer);

}  // namespace webrtc

#endif  // MODULES_AUDIO_DEVICE_AUDIO_DEVICE_IMPL_H_
