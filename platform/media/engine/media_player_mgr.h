#ifndef MEDIA_ENGINE_MEDIA_PLAYER_MGR_H_
#define MEDIA_ENGINE_MEDIA_PLAYER_MGR_H_

#include <cstddef>
#include <cstdint>

#include "api/scoped_refptr.h"
#include "call/audio_state.h"
#include "rtc_base/ref_count.h"

namespace rtc {
class Thread;
}  // namespace rtc

namespace webrtc {

// The engine's media players, whose audio is mixed like the effects (see
// AudioEffecter). The application side implements it.
class MediaPlayerMgr : public rtc::RefCountInterface {
 public:
  virtual void SetWorkerThread(rtc::Thread* worker_thread) = 0;
  // One captured 10 ms block, overwritten in place with the published mix.
  virtual void OnMicData(int16_t* data, size_t samples_per_channel, size_t bytes_per_frame,
                         int sample_rate, size_t channels) {
    (void)data;
    (void)samples_per_channel;
    (void)bytes_per_frame;
    (void)sample_rate;
    (void)channels;
  }
  // The audio state its sources are mixed through; null when the voice
  // engine goes. Worker thread.
  virtual void RegisterAudioState(rtc::scoped_refptr<AudioState> audio_state) {
    (void)audio_state;
  }

 protected:
  ~MediaPlayerMgr() override = default;
};

}  // namespace webrtc

#endif  // MEDIA_ENGINE_MEDIA_PLAYER_MGR_H_
