#ifndef MODULES_AUDIO_PROCESSING_IMPL_NOISE_SUPPRESSOR_H_
#define MODULES_AUDIO_PROCESSING_IMPL_NOISE_SUPPRESSOR_H_

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "modules/audio_processing/impl/fft.h"
#include "modules/audio_processing/include/audio_processing.h"

namespace webrtc {

class AudioBuffer;

// A spectral Wiener suppressor. Each 10 ms block is analysed together with
// the previous one (a sqrt-Hann window of two blocks, zero-padded to a power
// of two), every bin gets the Wiener gain of its decision-directed a-priori
// SNR against a per-bin noise estimate, and the blocks are overlap-added
// back: the output lags the input by one block.
//
// Noise is taken to be spectrally smooth: the per-bin estimate, tracked over
// time in bins that look noise-only, is median-filtered across frequency, so
// narrowband parts (voiced harmonics, tones) are not learnt as noise even
// when they are steady.
//
// The level sets how hard noise is pushed down: the gain floor (-6, -12,
// -18, -24 dB for levels 0 .. 3) and an over-estimate of the noise (x1 ..
// x2) that removes more of it at some cost to weak speech.
class NoiseSuppressor {
 public:
  using Level = AudioProcessing::Config::NoiseSuppression::Level;

  NoiseSuppressor(Level level, int sample_rate_hz, size_t num_channels);
  ~NoiseSuppressor();

  void Process(AudioBuffer* audio);
  // One block of one channel, in place.
  void Process(float* samples, size_t num_frames, size_t channel);

  Level level() const { return level_; }
  int sample_rate_hz() const { return sample_rate_hz_; }
  size_t num_channels() const { return channels_.size(); }
  // Total noise power estimate of channel 0, for tests and logs.
  float noise_power(size_t channel) const;

 private:
  struct Channel {
    std::vector<float> previous;      // the last block's input
    std::vector<float> overlap;       // the tail to add to the next output
    std::vector<float> noise;         // per-bin noise power, tracked over time
    std::vector<float> smooth_noise;  // its median across frequency
    std::vector<float> last_clean;    // per-bin |G Y|^2 of the last frame
    std::vector<float> gain;          // per-bin last gain
    int frames = 0;
  };

  const Level level_;
  const int sample_rate_hz_;
  const size_t block_;
  const size_t frame_;  // two blocks
  Fft fft_;
  std::vector<float> window_;
  std::vector<std::complex<float>> spectrum_;
  std::vector<float> scratch_;
  std::vector<Channel> channels_;
  float floor_;
  float over_subtraction_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_NOISE_SUPPRESSOR_H_
