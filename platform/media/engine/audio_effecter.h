#ifndef MEDIA_ENGINE_AUDIO_EFFECTER_H_
#define MEDIA_ENGINE_AUDIO_EFFECTER_H_

#include "api/scoped_refptr.h"
#include "call/audio_state.h"
#include "rtc_base/ref_count.h"

namespace rtc {
class Thread;
}  // namespace rtc

namespace webrtc {

// The engine's audio effects (background music, sound effects), mixed into
// the captured audio and the playout. The application side implements it;
// the voice engine registers it with its audio state and unregisters it when
// it goes.
class AudioEffecter : public rtc::RefCountInterface {
 public:
  // The thread the voice engine runs its audio work on.
  virtual void SetWorkerThread(rtc::Thread* worker_thread) = 0;
  // The audio state its sources are mixed through; null when the voice
  // engine goes. Worker thread.
  virtual void RegisterAudioState(rtc::scoped_refptr<AudioState> audio_state) {
    (void)audio_state;
  }

 protected:
  ~AudioEffecter() override = default;
};

}  // namespace webrtc

#endif  // MEDIA_ENGINE_AUDIO_EFFECTER_H_
