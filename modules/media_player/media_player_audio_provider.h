#ifndef MODULES_MEDIA_PLAYER_MEDIA_PLAYER_AUDIO_PROVIDER_H_
#define MODULES_MEDIA_PLAYER_MEDIA_PLAYER_AUDIO_PROVIDER_H_

#include <cstdint>

namespace zelk {

// Where a player's playback source takes its decoded samples from. Called
// on the playout thread.
class MediaPlayerAudioProvider {
 public:
  virtual ~MediaPlayerAudioProvider() = default;
  // Reads up to `samples` per channel into `buffers` (one per channel for
  // planar formats); returns the bytes read, or a negative code.
  virtual int32_t ReadAudio(uint8_t** buffers, int samples) = 0;
  // The source has ended: nothing more will come.
  virtual bool IsFinished() = 0;
};

}  // namespace zelk

#endif  // MODULES_MEDIA_PLAYER_MEDIA_PLAYER_AUDIO_PROVIDER_H_
