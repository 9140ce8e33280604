#ifndef MODULES_AUDIO_PROCESSING_AGC2_AUDIO_DN2_H_
#define MODULES_AUDIO_PROCESSING_AGC2_AUDIO_DN2_H_

#include <cstddef>
#include <cstdint>
#include <deque>

namespace webrtc {

// The voice-activity levels of the adaptive gain controller for one frame.
struct AdaptiveLevels {
  float rms_dbfs = 0.0f;
  float speech_probability = 0.0f;
  float noise_dbfs = 0.0f;
};

// Attenuates the capture while the gain controller hears no speech (down to
// 0.01, about -40 dB, by x0.8 per block) and brings the level back in a few
// steps (0.2, 0.5, 0.8, 1.0) when speech starts. Speech is a mean speech
// probability over the last three blocks of at least 0.15 that is rising
// (least-squares slope over time) or above 0.65.
//
// Runs on the capture-processing thread; no locking of its own.
class AudioDn2 {
 public:
  AudioDn2();

  // Once per capture block, before Apply. Reads rtc::TimeMillis().
  void Analyze(const AdaptiveLevels& levels);
  // Scales the block in place: the first half of every channel by the
  // block's gain, the second half by the gain it is heading to.
  void Apply(float* const* channels, size_t num_channels, size_t num_frames);

  float gain() const { return gain_; }
  float slope() const { return frame_slope_; }
  float mean_probability() const { return mean_; }

 private:
  struct Point {
    double time_ms;
    double probability;
  };

  void FitTrend();

  float gain_ = 1.0f;
  std::deque<Point> points_;
  bool fit_valid_ = false;
  double fit_slope_ = 0.0;
  double fit_intercept_ = 0.0;
  std::deque<float> probabilities_;
  float mean_ = 0.0f;
  float frame_slope_ = 0.0f;
};

// Whether the capture path runs AudioDn2: the second gain controller and its
// adaptive digital controller are on and the field trial "Zelk-AudioDn2" is
// enabled.
bool AudioDn2Wanted(bool gain_controller2_enabled, bool adaptive_digital_enabled);

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_AGC2_AUDIO_DN2_H_
