#ifndef MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_ADAPTIVE_AGC_H_
#define MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_ADAPTIVE_AGC_H_

#include <cstddef>
#include <vector>

#include "modules/audio_processing/agc2/adaptive/noise_level_estimator.h"
#include "modules/audio_processing/agc2/adaptive/voice_activity_detector.h"
#include "modules/audio_processing/agc2/audio_dn2.h"
#include "modules/audio_processing/include/audio_processing.h"

namespace webrtc {

// The adaptive digital part of the second gain controller: learns the speech
// level from blocks the voice detector is sure of and moves the gain, at a
// bounded rate, so that speech sits at a fixed level under full scale
// (leaving headroom for its peaks) without lifting the background above the
// configured noise ceiling.
class AdaptiveAgc {
 public:
  // Where speech is brought to, dBFS RMS.
  static constexpr float kTargetSpeechLevelDbfs = -20.0f;

  explicit AdaptiveAgc(const AudioProcessing::Config::GainController2::AdaptiveDigital& config);

  // One 10 ms block, in place; all channels get the same gain.
  void Process(float* const* channels, size_t num_channels, size_t num_frames,
               int sample_rate_hz);

  // The last block's voice-detector RMS, speech probability and noise level.
  const AdaptiveLevels& last_levels() const { return levels_; }
  float gain_db() const { return gain_db_; }
  float speech_level_dbfs() const { return speech_level_dbfs_; }

 private:
  const AudioProcessing::Config::GainController2::AdaptiveDigital config_;
  VoiceActivityDetector vad_;
  NoiseLevelEstimator noise_;
  std::vector<float> mono_;
  AdaptiveLevels levels_;
  float gain_db_;
  float speech_level_dbfs_ = kTargetSpeechLevelDbfs;
  float speech_peak_dbfs_ = -90.0f;
  int speech_blocks_ = 0;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_ADAPTIVE_AGC_H_
