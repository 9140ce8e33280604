#ifndef ZELKCORE_AUDIO_EFFECT_MANAGER_H_
#define ZELKCORE_AUDIO_EFFECT_MANAGER_H_

#include <cstdint>
#include <string>

#include "sdk/sdk_base/zelkcore_audio_frame_callback.h"

namespace zelk {

// One music to play through the engine's audio effects.
struct ZELKCoreAudioMusicParam {
  int32_t musicId = 0;
  std::string musicSourcePath;
  int32_t loopCount = 0;  // further plays after the first
  bool publish = false;   // mixed into the sent audio as well
  bool shortFile = false; // loops without end
  int64_t startTimeInMs = 0;
  int64_t endTimeInMs = 0;
};

// What happens to one music; called on the effects' own threads (playout,
// progress timer, or the engine thread for a refusal), never on the notify
// thread.
class ZELKCoreMusicPlayObserver {
 public:
  virtual ~ZELKCoreMusicPlayObserver() = default;
  virtual void OnStart(int32_t music_id, int32_t error_code) = 0;
  virtual void OnPlayProgress(int32_t music_id, int64_t position_ms, int64_t duration_ms) = 0;
  virtual void OnComplete(int32_t music_id, int32_t error_code) = 0;
};

// The application's own audio, pulled about every 10 ms on the effects' mix
// thread. `frame` comes preset to no data, 48000 Hz, mono; the data filled
// in must stay valid until the next call.
class ZELKCoreExternalAudioProvider {
 public:
  virtual ~ZELKCoreExternalAudioProvider() = default;
  virtual void GetAudioFrame(ZELKCoreAudioFrame* frame) = 0;
};

// Music playback of the engine. Any thread may call; the calls are carried
// to the engine thread and run there one at a time. Outcomes arrive through
// the music observer. The engine owns it: the application never deletes it.
class ZELKCoreAudioEffectManager {
 protected:
  virtual ~ZELKCoreAudioEffectManager() = default;

 public:
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  virtual void Reserved3() {}
  virtual void Reserved4() {}
  // The observer is not owned and must outlive the music.
  virtual void SetMusicObserver(int32_t music_id, ZELKCoreMusicPlayObserver* observer) = 0;
  virtual void StartPlayMusic(const ZELKCoreAudioMusicParam& param) = 0;
  virtual void StopPlayMusic(int32_t music_id) = 0;
  virtual void PausePlayMusic(int32_t music_id) = 0;
  virtual void ResumePlayMusic(int32_t music_id) = 0;
  // Volumes in percent, 0 to 150.
  virtual void SetAllMusicVolume(int32_t volume) = 0;
  virtual void SetMusicPublishVolume(int32_t music_id, int32_t volume) = 0;
  virtual void SetMusicPlayoutVolume(int32_t music_id, int32_t volume) = 0;
  virtual int64_t GetMusicCurrentPosInMS(int32_t music_id) = 0;
  virtual int64_t GetMusicDurationInMS(const char* path) = 0;
  virtual void SeekMusicToPosInTime(int32_t music_id, int32_t position_ms) = 0;
  virtual void SetMusicPitch(int32_t music_id, float pitch) = 0;
  virtual void SetMusicSpeedRate(int32_t music_id, float speed_rate) = 0;
  // Has no effect.
  virtual void SetMusicScratchSpeedRate(int32_t music_id, float speed_rate) = 0;
  virtual void Reserved5() {}
  virtual void Reserved6() {}
};

}  // namespace zelk

#endif  // ZELKCORE_AUDIO_EFFECT_MANAGER_H_
