#ifndef MODULES_AUDIO_DEVICE_AUDIO_DEVICE_GENERIC_H_
#define MODULES_AUDIO_DEVICE_AUDIO_DEVICE_GENERIC_H_

#include <cstdint>

#include "modules/audio_device/audio_device_buffer.h"
#include "modules/audio_device/include/audio_device.h"

namespace webrtc {

// The device beneath the generic module: one sound system's capture and
// render. Mixer-level controls (volume, mute) default to "not available";
// a device overrides what it has.
class AudioDeviceGeneric {
 public:
  enum class InitStatus { OK = 0, PLAYOUT_ERROR, RECORDING_ERROR, OTHER_ERROR };

  virtual ~AudioDeviceGeneric() = default;

  virtual int32_t ActiveAudioLayer(AudioDeviceModule::AudioLayer& audioLayer) const = 0;  // NOLINT

  virtual InitStatus Init() = 0;
  virtual int32_t Terminate() = 0;
  virtual bool Initialized() const = 0;

  virtual int16_t PlayoutDevices() = 0;
  virtual int16_t RecordingDevices() = 0;
  virtual int32_t PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                    char guid[kAdmMaxGuidSize]) = 0;
  virtual int32_t RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                                      char guid[kAdmMaxGuidSize]) = 0;
  virtual int32_t SetPlayoutDevice(uint16_t index) = 0;
  virtual int32_t SetRecordingDevice(uint16_t index) = 0;

  virtual int32_t PlayoutIsAvailable(bool& available) = 0;  // NOLINT
  virtual int32_t InitPlayout() = 0;
  virtual bool PlayoutIsInitialized() const = 0;
  virtual int32_t RecordingIsAvailable(bool& available) = 0;  // NOLINT
  virtual int32_t InitRecording() = 0;
  virtual bool RecordingIsInitialized() const = 0;

  virtual int32_t StartPlayout() = 0;
  virtual int32_t StopPlayout() = 0;
  virtual bool Playing() const = 0;
  virtual int32_t StartRecording() = 0;
  virtual int32_t StopRecording() = 0;
  virtual bool Recording() const = 0;

  virtual int32_t InitSpeaker() { return 0; }
  virtual bool SpeakerIsInitialized() const { return true; }
  virtual int32_t InitMicrophone() { return 0; }
  virtual bool MicrophoneIsInitialized() const { return true; }

  virtual int32_t SpeakerVolumeIsAvailable(bool& available) {  // NOLINT
    available = false;
    return 0;
  }
  virtual int32_t SetSpeakerVolume(uint32_t) { return -1; }
  virtual int32_t SpeakerVolume(uint32_t&) const { return -1; }     // NOLINT
  virtual int32_t MaxSpeakerVolume(uint32_t&) const { return -1; }  // NOLINT
  virtual int32_t MinSpeakerVolume(uint32_t&) const { return -1; }  // NOLINT
  virtual int32_t MicrophoneVolumeIsAvailable(bool& available) {    // NOLINT
    available = false;
    return 0;
  }
  virtual int32_t SetMicrophoneVolume(uint32_t) { return -1; }
  virtual int32_t MicrophoneVolume(uint32_t&) const { return -1; }     // NOLINT
  virtual int32_t MaxMicrophoneVolume(uint32_t&) const { return -1; }  // NOLINT
  virtual int32_t MinMicrophoneVolume(uint32_t&) const { return -1; }  // NOLINT
  virtual int32_t SpeakerMuteIsAvailable(bool& available) {            // NOLINT
    available = false;
    return 0;
  }
  virtual int32_t SetSpeakerMute(bool) { return -1; }
  virtual int32_t SpeakerMute(bool&) const { return -1; }  // NOLINT
  virtual int32_t MicrophoneMuteIsAvailable(bool& available) {  // NOLINT
    available = false;
    return 0;
  }
  virtual int32_t SetMicrophoneMute(bool) { return -1; }
  virtual int32_t MicrophoneMute(bool&) const { return -1; }  // NOLINT

  virtual int32_t StereoPlayoutIsAvailable(bool& available) = 0;    // NOLINT
  virtual int32_t SetStereoPlayout(bool enable) = 0;
  virtual int32_t StereoPlayout(bool& enabled) const = 0;           // NOLINT
  virtual int32_t StereoRecordingIsAvailable(bool& available) = 0;  // NOLINT
  virtual int32_t SetStereoRecording(bool enable) = 0;
  virtual int32_t StereoRecording(bool& enabled) const = 0;  // NOLINT

  virtual int32_t PlayoutDelay(uint16_t& delayMS) const = 0;  // NOLINT

  virtual bool BuiltInAECIsAvailable() const { return false; }
  virtual bool BuiltInAGCIsAvailable() const { return false; }
  virtual bool BuiltInNSIsAvailable() const { return false; }
  virtual int32_t EnableBuiltInAEC(bool) { return -1; }
  virtual int32_t EnableBuiltInAGC(bool) { return -1; }
  virtual int32_t EnableBuiltInNS(bool) { return -1; }

  virtual int32_t GetPlayoutUnderrunCount() const { return -1; }

  // The buffer the device delivers to; set by the module before Init.
  virtual void AttachAudioBuffer(AudioDeviceBuffer* audio_buffer) = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_DEVICE_AUDIO_DEVICE_GENERIC_H_
