#include "modules/audio_processing/impl/voice_detection.h"

#include "modules/audio_processing/impl/audio_buffer.h"

namespace webrtc {

namespace {

constexpr float kVoiceProbability = 0.5f;

}  // namespace

VoiceDetection::VoiceDetection(int sample_rate_hz) : sample_rate_hz_(sample_rate_hz) {}

bool VoiceDetection::Analyze(const AudioBuffer& audio) {
  audio.DownmixTo(&mono_);
  const VoiceActivityDetector::Result result =
      vad_.Analyze(mono_.data(), mono_.size(), sample_rate_hz_);
  probability_ = result.speech_probability;
  has_voice_ = probability_ > kVoiceProbability;
  return has_voice_;
}

}  // namespace webrtc
