#ifndef MODULES_AUDIO_DEVICE_VIRTUAL_AUDIO_DEVICE_H_
#define MODULES_AUDIO_DEVICE_VIRTUAL_AUDIO_DEVICE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "modules/audio_device/audio_capturer_renderer.h"
#include "modules/audio_device/audio_device_generic.h"
#include "rtc_base/platform_thread.h"

namespace webrtc {

// A device without hardware: it records from an AudioCapturer and plays to
// an AudioRenderer, each on its own real-time thread that wakes every 10 ms
// of wall-clock time. A thread that falls far behind (a stalled machine)
// skips ahead instead of catching up in a burst.
class VirtualAudioDevice : public AudioDeviceGeneric {
 public:
  VirtualAudioDevice(std::unique_ptr<AudioCapturer> capturer,
                     std::unique_ptr<AudioRenderer> renderer);
  ~VirtualAudioDevice() override;

  int32_t ActiveAudioLayer(AudioDeviceModule::AudioLayer& audioLayer) const override;
  InitStatus Init() override;
  int32_t Terminate() override;
  bool Initialized() const override;

  int16_t PlayoutDevices() override;
  int16_t RecordingDevices() override;
  int32_t PlayoutDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                            char guid[kAdmMaxGuidSize]) override;
  int32_t RecordingDeviceName(uint16_t index, char name[kAdmMaxDeviceNameSize],
                              char guid[kAdmMaxGuidSize]) override;
  int32_t SetPlayoutDevice(uint16_t index) override;
  int32_t SetRecordingDevice(uint16_t index) override;

  int32_t PlayoutIsAvailable(bool& available) override;
  int32_t InitPlayout() override;
  bool PlayoutIsInitialized() const override;
  int32_t RecordingIsAvailable(bool& available) override;
  int32_t InitRecording() override;
  bool RecordingIsInitialized() const override;

  int32_t StartPlayout() override;
  int32_t StopPlayout() override;
  bool Playing() const override;
  int32_t StartRecording() override;
  int32_t StopRecording() override;
  bool Recording() const override;

  int32_t StereoPlayoutIsAvailable(bool& available) override;
  int32_t SetStereoPlayout(bool enable) override;
  int32_t StereoPlayout(bool& enabled) const override;
  int32_t StereoRecordingIsAvailable(bool& available) override;
  int32_t SetStereoRecording(bool enable) override;
  int32_t StereoRecording(bool& enabled) const override;

  int32_t PlayoutDelay(uint16_t& delayMS) const override;

  void AttachAudioBuffer(AudioDeviceBuffer* audio_buffer) override;

 private:
  void CaptureLoop();
  void RenderLoop();
  // Sleeps until `deadline` or a stop; false on stop.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& run);
  void WakeThreads();

  const std::unique_ptr<AudioCapturer> capturer_;
  const std::unique_ptr<AudioRenderer> renderer_;
  AudioDeviceBuffer* audio_buffer_ = nullptr;

  bool initialized_ = false;
  bool playout_initialized_ = false;
  bool recording_initialized_ = false;

  std::atomic<bool> playing_{false};
  std::atomic<bool> recording_{false};
  rtc::PlatformThread capture_thread_;
  rtc::PlatformThread render_thread_;

  std::mutex wake_mutex_;
  std::condition_variable wake_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_DEVICE_VIRTUAL_AUDIO_DEVICE_H_
