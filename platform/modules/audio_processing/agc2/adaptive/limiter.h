#ifndef MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_LIMITER_H_
#define MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_LIMITER_H_

#include <cstddef>

namespace webrtc {

// Keeps peaks under a ceiling: every 1 ms the gain drops at once to what the
// loudest sample needs and recovers slowly (about 8 dB per 100 ms), so the
// output never exceeds the ceiling and never clips.
class Limiter {
 public:
  // `ceiling_dbfs` below 0; 16-bit sample range.
  explicit Limiter(float ceiling_dbfs = -1.0f);

  void SetCeilingDbfs(float ceiling_dbfs);
  // Applies the same gain to every channel.
  void Process(float* const* channels, size_t num_channels, size_t num_frames,
               int sample_rate_hz);
  float last_gain() const { return gain_; }
  void Reset() { gain_ = 1.0f; }

 private:
  float ceiling_;
  float gain_ = 1.0f;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_LIMITER_H_
