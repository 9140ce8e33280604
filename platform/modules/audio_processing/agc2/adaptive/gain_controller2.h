#ifndef MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_GAIN_CONTROLLER2_H_
#define MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_GAIN_CONTROLLER2_H_

#include <cstddef>
#include <memory>

#include "modules/audio_processing/agc2/adaptive/adaptive_agc.h"
#include "modules/audio_processing/agc2/adaptive/limiter.h"
#include "modules/audio_processing/agc2/audio_dn2.h"
#include "modules/audio_processing/include/audio_processing.h"

namespace webrtc {

// The second gain controller: a fixed digital gain, then (when configured)
// the adaptive digital controller, then a limiter that keeps the result from
// clipping.
class GainController2 {
 public:
  GainController2(const AudioProcessing::Config::GainController2& config, int sample_rate_hz);

  // Keeps the adaptive state when only the rate changes.
  void Initialize(int sample_rate_hz);
  void Process(float* const* channels, size_t num_channels, size_t num_frames);

  // RMS dBFS, speech probability and noise dBFS of the last block; all 0
  // without an adaptive digital controller.
  AdaptiveLevels GetAdaptiveLevels() const;
  const AdaptiveAgc* adaptive_agc() const { return adaptive_.get(); }

  // Accepts what the fixed gain range allows (0 .. 49 dB, finite).
  static bool Validate(const AudioProcessing::Config::GainController2& config);

 private:
  const AudioProcessing::Config::GainController2 config_;
  int sample_rate_hz_;
  float fixed_gain_;
  std::unique_ptr<AdaptiveAgc> adaptive_;
  Limiter limiter_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AGC2_ADAPTIVE_GAIN_CONTROLLER2_H_
