#ifndef MODULES_AUDIO_PROCESSING_IMPL_VOICE_DETECTION_H_
#define MODULES_AUDIO_PROCESSING_IMPL_VOICE_DETECTION_H_

#include <vector>

#include "modules/audio_processing/agc2/adaptive/voice_activity_detector.h"

namespace webrtc {

class AudioBuffer;

// Whether the capture block holds voice, for the statistics and the
// typing-noise logic: the voice-activity detector's probability over 0.5.
class VoiceDetection {
 public:
  explicit VoiceDetection(int sample_rate_hz);

  // Reads the block; changes nothing.
  bool Analyze(const AudioBuffer& audio);
  bool stream_has_voice() const { return has_voice_; }
  float speech_probability() const { return probability_; }

 private:
  const int sample_rate_hz_;
  VoiceActivityDetector vad_;
  std::vector<float> mono_;
  bool has_voice_ = false;
  float probability_ = 0.0f;
};

}  // namespace webrtc

#endif  // MODULES_AUDIO_PROCESSING_IMPL_VOICE_DETECTION_H_
