#ifndef MODULES_AUDIO_PROCESSING_IMPL_HIGH_PASS_FILTER_H_
#define MODULES_AUDIO_PROCESSING_IMPL_HIGH_PASS_FILTER_H_

#include <array>
#include <cstddef>
#include <vector>

namespace webrtc {

class AudioBuffer;

// Removes DC and mains hum from the capture: a fourth-order Butterworth
// high-pass at 100 Hz (two biquads), about -24 dB at 50 Hz and flat above
// 300 Hz, where speech lives.
class HighPassFilter {
 public:
  HighPassFilter(int sample_rate_hz, size_t num_channels);

  void Process(AudioBuffer* audio);
  void Process(float* samples, size_t num_frames, size_t channel);
  void Reset();

  int sample_rate_hz() const { return sample_rate_hz_; }
  size_t num_channels() const { return state_.size(); }

 private:
  struct Biquad {
    double b0, b1, b2, a1, a2;
  };
  // Two sections, each with its two past inputs and outputs.
  using ChannelState = std::array<std::array<double, 4>, 2>;

  const int sample_rate_hz_;
  std::array<Biquad, 2> sections_;
  std::vector<ChannelState> state_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_HIGH_PASS_FILTER_H_
