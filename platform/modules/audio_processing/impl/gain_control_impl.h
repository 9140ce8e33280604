#ifndef MODULES_AUDIO_PROCESSING_IMPL_GAIN_CONTROL_IMPL_H_
#define MODULES_AUDIO_PROCESSING_IMPL_GAIN_CONTROL_IMPL_H_

#include <cstddef>
#include <vector>

#include "modules/audio_processing/agc2/adaptive/limiter.h"
#include "modules/audio_processing/agc2/adaptive/noise_level_estimator.h"
#include "modules/audio_processing/include/audio_processing.h"

namespace webrtc {

class AudioBuffer;

// The first gain controller, digital only.
//
// Fixed digital: a constant gain of compression_gain_db.
// Adaptive digital (and adaptive analog, whose analog level is only passed
// back since no device volume is driven from here): the level of active
// blocks (those well above the background) is tracked and the gain moves,
// up slowly and down fast, to bring it to target_level_dbfs below full
// scale, by at most compression_gain_db.
//
// The target counts for speech peaks: the block RMS is assumed to sit
// kCrestDb under them. With the limiter on, peaks are held at
// -target_level_dbfs (at most -1 dBFS); samples always saturate rather than
// wrap.
class GainControlImpl {
 public:
  using Config = AudioProcessing::Config::GainController1;

  static constexpr float kCrestDb = 9.0f;

  GainControlImpl(const Config& config, int sample_rate_hz);

  void Process(AudioBuffer* audio);
  void Process(float* const* channels, size_t num_channels, size_t num_frames);

  void set_stream_analog_level(int level);
  int recommended_analog_level() const { return analog_level_; }
  float gain_db() const { return gain_db_; }
  const Config& config() const { return config_; }

  // Clamps the numbers into what the controller accepts.
  static Config Sanitize(const Config& config);

 private:
  const Config config_;
  const int sample_rate_hz_;
  NoiseLevelEstimator noise_;
  Limiter limiter_;
  std::vector<float> mono_;
  float gain_db_;
  float level_dbfs_ = -90.0f;
  bool level_known_ = false;
  int analog_level_;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_GAIN_CONTROL_IMPL_H_
