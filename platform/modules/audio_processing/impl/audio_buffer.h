#ifndef MODULES_AUDIO_PROCESSING_IMPL_AUDIO_BUFFER_H_
#define MODULES_AUDIO_PROCESSING_IMPL_AUDIO_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/audio_processing/include/audio_processing.h"

namespace webrtc {

// One 10 ms block of the stream being processed, deinterleaved floats that
// carry values in the 16-bit range whatever the caller's format.
//
// Every processor here works on the full band at the stream's own rate
// (8, 16, 32 or 48 kHz) rather than on split frequency bands: the filters
// and the spectral suppressor are designed per rate, which keeps the module
// free of band-splitting filter banks and their delay.
class AudioBuffer {
 public:
  AudioBuffer(int sample_rate_hz, size_t num_channels);

  int sample_rate_hz() const { return sample_rate_hz_; }
  size_t num_channels() const { return num_channels_; }
  size_t num_frames() const { return num_frames_; }

  float* const* channels() { return pointers_.data(); }
  const float* const* channels() const { return pointers_.data(); }

  // `config` must match the buffer's rate and channels.
  void CopyFrom(const int16_t* interleaved, const StreamConfig& config);
  void CopyFrom(const float* const* data, const StreamConfig& config);  // [-1, 1]
  // `config` has the buffer's rate and either its channel count or one
  // channel (the channels are then averaged). Samples saturate.
  void CopyTo(const StreamConfig& config, int16_t* interleaved) const;
  void CopyTo(const StreamConfig& config, float* const* data) const;  // [-1, 1]

  // The channels averaged into `mono` (num_frames samples).
  void DownmixTo(std::vector<float>* mono) const;

 private:
  const int sample_rate_hz_;
  const size_t num_channels_;
  const size_t num_frames_;
  std::vector<std::vector<float>> data_;
  std::vector<float*> pointers_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_AUDIO_BUFFER_H_
