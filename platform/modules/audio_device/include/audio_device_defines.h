#ifndef MODULES_AUDIO_DEVICE_INCLUDE_AUDIO_DEVICE_DEFINES_H_
#define MODULES_AUDIO_DEVICE_INCLUDE_AUDIO_DEVICE_DEFINES_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

static constexpr int kAdmMaxDeviceNameSize = 128;
static constexpr int kAdmMaxFileNameSize = 512;
static constexpr int kAdmMaxGuidSize = 128;

// The engine side of an audio device: it takes recorded blocks and supplies
// blocks to play. Called on the device's audio threads.
class AudioTransport {
 public:
  virtual ~AudioTransport() = default;

  // One recorded block of `nSamples` samples per channel, interleaved.
  virtual int32_t RecordedDataIsAvailable(const void* audioSamples, size_t nSamples,
                                          size_t nBytesPerSample, size_t nChannels,
                                          uint32_t samplesPerSec, uint32_t totalDelayMS,
                                          int32_t clockDrift, uint32_t currentMicLevel,
                                          bool keyPressed, uint32_t& newMicLevel) = 0;  // NOLINT

  // Fills `audioSamples` with `nSamples` samples per channel to play and
  // says how many it wrote in `nSamplesOut`.
  virtual int32_t NeedMorePlayData(size_t nSamples, size_t nBytesPerSample, size_t nChannels,
                                   uint32_t samplesPerSec, void* audioSamples,
                                   size_t& nSamplesOut,  // NOLINT
                                   int64_t* elapsed_time_ms, int64_t* ntp_time_ms) = 0;

  // The mixed playout without driving the device's timing (for taps that
  // want the render signal, such as an echo canceller on another path).
  virtual void PullRenderData(int bits_per_sample, int sample_rate, size_t number_of_channels,
                              size_t number_of_frames, void* audio_data, int64_t* elapsed_time_ms,
                              int64_t* ntp_time_ms) {
    (void)bits_per_sample;
    (void)sample_rate;
    (void)number_of_channels;
    (void)number_of_frames;
    (void)audio_data;
    (void)elapsed_time_ms;
    (void)ntp_time_ms;
  }
};

// Format of one direction of a device.
struct AudioParameters {
  int sample_rate = 0;
  size_t channels = 0;
  size_t frames_per_10ms_buffer() const { return static_cast<size_t>(sample_rate / 100); }
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_DEVICE_INCLUDE_AUDIO_DEVICE_DEFINES_H_
