#ifndef SDK_ZCORE_WEBRTC_FAKE_AUDIO_PLAYER_SOURCE_H_
#define SDK_ZCORE_WEBRTC_FAKE_AUDIO_PLAYER_SOURCE_H_

#include "api/audio/audio_mixer.h"

namespace zelk {

// A mixer source that is always muted: it keeps the playout mixer running
// while no remote audio plays.
class FakeAudioPlayerSource : public webrtc::AudioMixer::Source {
 public:
  static constexpr int kSampleRateHz = 48000;

  AudioFrameInfo GetAudioFrameWithInfo(int sample_rate_hz, webrtc::AudioFrame* frame) override {
    (void)sample_rate_hz;
    (void)frame;
    return AudioFrameInfo::kMuted;
  }
  int Ssrc() const override { return 0; }
  int PreferredSampleRate() const override { return kSampleRateHz; }
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_FAKE_AUDIO_PLAYER_SOURCE_H_
