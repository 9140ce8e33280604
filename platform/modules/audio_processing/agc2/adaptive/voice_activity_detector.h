#ifndef MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_VOICE_ACTIVITY_DETECTOR_H_
#define MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_VOICE_ACTIVITY_DETECTOR_H_

#include <cstddef>
#include <vector>

namespace webrtc {

// Voiced speech is periodic at the pitch (50 .. 400 Hz) and well above
// silence; noise is neither. The detector decimates the block to about
// 8 kHz, keeps 50 ms of history and takes the best normalised
// autocorrelation over the pitch lags as the evidence of voicing.
//
// Samples are floats in the 16-bit range. One instance per stream.
class VoiceActivityDetector {
 public:
  struct Result {
    float speech_probability = 0.0f;  // 0 .. 1
    float rms_dbfs = -90.0f;          // of the block
    float peak_dbfs = -90.0f;
  };

  VoiceActivityDetector();

  // `mono` holds one 10 ms block at `sample_rate_hz` (8000 .. 48000).
  Result Analyze(const float* mono, size_t num_frames, int sample_rate_hz);
  void Reset();

 private:
  std::vector<float> history_;  // decimated samples, oldest first
  float probability_ = 0.0f;
};

// 20 log10(value / 32768), at least -90.
float AmplitudeToDbfs(float amplitude);

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_VOICE_ACTIVITY_DETECTOR_H_
