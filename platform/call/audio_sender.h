#ifndef CALL_AUDIO_SENDER_H_
#define CALL_AUDIO_SENDER_H_

#include <memory>

#include "api/audio/audio_frame.h"

namespace webrtc {

// Takes processed capture blocks: what the audio transport feeds every
// sending stream with. Called on the audio capture thread.
class AudioSender {
 public:
  virtual void SendAudioData(std::unique_ptr<AudioFrame> audio_frame) = 0;

 protected:
  virtual ~AudioSender() = default;
};

}  // namespace webrtc

#endif  // CALL_AUDIO_SENDER_H_
