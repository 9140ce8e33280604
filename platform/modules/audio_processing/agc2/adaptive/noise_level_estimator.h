#ifndef MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_NOISE_LEVEL_ESTIMATOR_H_
#define MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_NOISE_LEVEL_ESTIMATOR_H_

#include <cstddef>

namespace webrtc {

// The background level under speech: follows the block energy down at once
// and, in blocks the voice detector does not take for speech, up by about
// 1 dB a second, so talking does not raise it while a louder background is
// learnt within seconds. The first block without speech after the first
// 50 ms sets it.
class NoiseLevelEstimator {
 public:
  // One block of samples in the 16-bit range; returns the noise in dBFS.
  float Analyze(const float* mono, size_t num_frames, float speech_probability);
  float level_dbfs() const { return level_dbfs_; }
  void Reset();

 private:
  bool first_ = true;
  int warmup_blocks_ = 0;
  double noise_energy_ = 0.0;
  float level_dbfs_ = -90.0f;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_NOISE_LEVEL_ESTIMATOR_H_
