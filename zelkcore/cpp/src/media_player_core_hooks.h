#ifndef MEDIA_PLAYER_CORE_HOOKS_H_
#define MEDIA_PLAYER_CORE_HOOKS_H_

#include <cstdint>

namespace zelk {

// What the media-player manager asks of the engine when a player starts
// and stops: put the player's video in the camera's place and give it back.
// Implemented by the engine; called on the engine thread only.
class MediaPlayerCoreHooks {
 public:
  virtual ~MediaPlayerCoreHooks() = default;
  virtual int32_t StartMediaPlayer(int32_t player_id) = 0;
  virtual int32_t StopMediaPlayer(int32_t player_id) = 0;
  // The engine's MuteLocalVideo of the camera stream; the id is not used.
  virtual int32_t MuteLocalVideo(int32_t player_id, bool mute) = 0;
  virtual void UpdatePlayerEncParam(int32_t player_id, int32_t width, int32_t height, int32_t fps,
                                    int32_t bitrate) = 0;
};

}  // namespace zelk

#endif  // MEDIA_PLAYER_CORE_HOOKS_H_
