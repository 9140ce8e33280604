#ifndef MODULES_MEDIA_PLAYER_SEND_AUDIO_MIXER_SOURCE_H_
#define MODULES_MEDIA_PLAYER_SEND_AUDIO_MIXER_SOURCE_H_

#include <memory>

#include "modules/audio_effecter/audio_mixer_source.h"

namespace zelk {

// The players' published audio and the microphone enter the publishing
// mixer through the effects' pushed-samples source; only the log prefix
// differs.
class SendAudioMixerSource : public AudioMixerSource {
 public:
  SendAudioMixerSource(int ssrc, int sample_rate, int channels, bool send)
      : AudioMixerSource(ssrc, sample_rate, channels, send, "mediaplayer ") {}
};

constexpr int kMicSendSourceSsrc = 9999;

}  // namespace zelk

#endif  // MODULES_MEDIA_PLAYER_SEND_AUDIO_MIXER_SOURCE_H_
