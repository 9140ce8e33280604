#ifndef MODULES_AUDIO_DEVICE_AUDIO_CAPTURER_RENDERER_H_
#define MODULES_AUDIO_DEVICE_AUDIO_CAPTURER_RENDERER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtc_base/synchronization/mutex.h"

namespace webrtc {

class WavReader;
class WavWriter;

// Where the virtual device's recorded audio comes from. Called on the
// device's capture thread, one 10 ms block at a time.
class AudioCapturer {
 public:
  virtual ~AudioCapturer() = default;
  virtual int SamplingFrequency() const = 0;
  virtual int NumChannels() const = 0;
  // Fills `samples_per_channel` interleaved frames. False when the source
  // has nothing more (the device then records silence).
  virtual bool Capture(int16_t* buffer, size_t samples_per_channel) = 0;
};

// Where the virtual device's playout goes. Called on its render thread.
class AudioRenderer {
 public:
  virtual ~AudioRenderer() = default;
  virtual int SamplingFrequency() const = 0;
  virtual int NumChannels() const = 0;
  // Takes one block of interleaved frames. False when the sink failed.
  virtual bool Render(const int16_t* buffer, size_t samples_per_channel) = 0;
};

// A sine tone of `frequency_hz` at `amplitude` (peak, 16-bit) in every channel.
std::unique_ptr<AudioCapturer> CreateSineCapturer(int sampling_frequency_hz, int num_channels,
                                                  double frequency_hz, int16_t amplitude);
// Silence.
std::unique_ptr<AudioCapturer> CreateSilenceCapturer(int sampling_frequency_hz,
                                                     int num_channels = 1);
// The samples of a WAV file, from the start again at the end when `loop`.
// Null (with the reason in `error`) when the file cannot be read.
std::unique_ptr<AudioCapturer> CreateWavFileCapturer(const std::string& path, bool loop,
                                                     std::string* error = nullptr);

// Drops everything.
std::unique_ptr<AudioRenderer> CreateDiscardRenderer(int sampling_frequency_hz,
                                                     int num_channels = 1);
// Writes the playout to a WAV file. Null when the file cannot be created.
std::unique_ptr<AudioRenderer> CreateWavFileRenderer(const std::string& path,
                                                     int sampling_frequency_hz, int num_channels,
                                                     std::string* error = nullptr);

// Keeps the playout in memory, up to a cap, so tests can look at it while
// the device runs. Thread-safe.
class RecordingRenderer : public AudioRenderer {
 public:
  RecordingRenderer(int sampling_frequency_hz, int num_channels, size_t max_samples);
  int SamplingFrequency() const override { return sampling_frequency_hz_; }
  int NumChannels() const override { return num_channels_; }
  bool Render(const int16_t* buffer, size_t samples_per_channel) override;

  // Interleaved samples kept so far.
  std::vector<int16_t> samples() const;
  size_t blocks() const;

 private:
  const int sampling_frequency_hz_;
  const int num_channels_;
  const size_t max_samples_;
  mutable Mutex lock_;
  std::vector<int16_t> samples_;
  size_t blocks_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_DEVICE_AUDIO_CAPTURER_RENDERER_H_
