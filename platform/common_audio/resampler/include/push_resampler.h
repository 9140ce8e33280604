#ifndef COMMON_AUDIO_RESAMPLER_INCLUDE_PUSH_RESAMPLER_H_
#define COMMON_AUDIO_RESAMPLER_INCLUDE_PUSH_RESAMPLER_H_

#include <cstddef>
#include <cstdint>

namespace webrtc {

// Converts 10 ms blocks of interleaved audio from one rate to another,
// keeping filter state between blocks so a stream comes out seamless.
// T is int16_t or float (float samples in the 16-bit range).
template <typename T>
class PushResampler {
 public:
  PushResampler();
  ~PushResampler();
  PushResampler(const PushResampler&) = delete;
  PushResampler& operator=(const PushResampler&) = delete;

  // Sets the conversion up, or keeps the running one if nothing changed
  // (so the filter state survives). -1 for rates that are not positive
  // multiples of 100 Hz up to 384 kHz or a channel count outside 1..8.
  int InitializeIfNeeded(int src_sample_rate_hz, int dst_sample_rate_hz, size_t num_channels);

  // Resamples one 10 ms block: `src_length` must be src rate / 100 times
  // the channels, `dst_capacity` at least dst rate / 100 times the channels.
  // Returns the samples written (over all channels), or -1 (nothing written)
  // for wrong lengths or before initialisation.
  int Resample(const T* src, size_t src_length, T* dst, size_t dst_capacity);

 private:
  struct State;
  State* state_;
  int src_sample_rate_hz_ = 0;
  int dst_sample_rate_hz_ = 0;
  size_t num_channels_ = 0;
};

}  // namespace webrtc

#endif  // COMMON_AUDIO_RESAMPLER_INCLUDE_PUSH_RESAMPLER_H_
