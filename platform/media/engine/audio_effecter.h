#ifndef MEDIA_ENGINE_AUDIO_EFFECTER_H_
#define MEDIA_ENGINE_AUDIO_EFFECTER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/scoped_refptr.h"
#include "call/audio_state.h"
#include "rtc_base/ref_count.h"

namespace rtc {
class Thread;
}  // namespace rtc

namespace webrtc {

// One block of 16-bit interleaved audio handed between the effecter and the
// application.
struct AudioEffecterFrame {
  void* data = nullptr;
  uint32_t length = 0;  // bytes
  uint32_t sample_rate = 48000;
  uint32_t channels = 1;
  int64_t timestamp = 0;
};

// Supplies external audio on the effecter's own thread, about every 10 ms.
class ExternalAudioProvider : public rtc::RefCountInterface {
 public:
  // Fills `frame` (preset to no data, 48000 Hz, mono); the data must stay
  // valid until the next call.
  virtual void GetAudioFrame(AudioEffecterFrame* frame) = 0;

 protected:
  ~ExternalAudioProvider() override = default;
};

// Hears about one music; called on the threads that make the events.
class MusicPlayObserver : public rtc::RefCountInterface {
 public:
  virtual void OnStart(int32_t music_id, int32_t error) = 0;
  virtual void OnPlayProgress(int32_t music_id, int64_t position_ms, int64_t duration_ms) = 0;
  virtual void OnFinish(int32_t music_id, int32_t error) = 0;

 protected:
  ~MusicPlayObserver() override = default;
};

struct AudioMusicParam {
  int32_t musicId = 0;
  std::string musicSourcePath;
  int32_t loopCount = 0;
  bool publish = false;
  // Loops without end.
  bool shortFile = false;
  int64_t startTimeInMs = 0;
  int64_t endTimeInMs = 0;
  // Only the engine's own musics may use the reserved id.
  bool internal = false;
};

// Source ids the effecter keeps for itself.
constexpr int kMicSendSourceSsrc = 9999;
constexpr int kExternalAudioSourceSsrc = 9996;
constexpr int kReservedMusicId = 9998;

// The engine's audio effects: music files and the application's own audio
// mixed into the captured audio and the playout, and the microphone looped
// back to the playout. Volumes are percent, 0 to 150. The voice engine
// registers its audio state with it and unregisters it when it goes.
class AudioEffecter : public rtc::RefCountInterface {
 public:
  virtual void SetMusicObserver(int32_t music_id, rtc::scoped_refptr<MusicPlayObserver> observer) {
    (void)music_id;
    (void)observer;
  }
  virtual void SetMicLookback(bool enable) { (void)enable; }
  virtual void SetMicLookbackVolume(int32_t volume) { (void)volume; }
  virtual void SetMixExternalAudio(bool send_enable, bool play_enable) {
    (void)send_enable;
    (void)play_enable;
  }
  virtual void SetExternalAudioProvider(rtc::scoped_refptr<ExternalAudioProvider> provider) {
    (void)provider;
  }
  virtual int32_t PushExternalAudioFrame(const int16_t* data, int32_t length, int32_t sample_rate,
                                         int32_t channels) {
    (void)data;
    (void)length;
    (void)sample_rate;
    (void)channels;
    return -1;
  }
  virtual void SetMixExternalAudioVolume(int32_t send_volume, int32_t play_volume) {
    (void)send_volume;
    (void)play_volume;
  }
  // 0 started, -1 refused or failed.
  virtual int32_t StartMusicPlay(const AudioMusicParam& param) {
    (void)param;
    return -1;
  }
  virtual void StopMusicPlay(int32_t music_id) { (void)music_id; }
  virtual void PauseMusicPlay(int32_t music_id, bool pause) {
    (void)music_id;
    (void)pause;
  }
  // Octaves, -1 to 1.
  virtual void SetMusicPitch(int32_t music_id, float pitch) {
    (void)music_id;
    (void)pitch;
  }
  // 0.5 to 2.
  virtual void SetMusicSpeedRate(int32_t music_id, float speed_rate) {
    (void)music_id;
    (void)speed_rate;
  }
  virtual void SetAllMusicVolume(int32_t volume) { (void)volume; }
  virtual void SetMusicPublishVolume(int32_t music_id, int32_t volume) {
    (void)music_id;
    (void)volume;
  }
  virtual void SetMusicPlayoutVolume(int32_t music_id, int32_t volume) {
    (void)music_id;
    (void)volume;
  }
  // -1 when there is no such music.
  virtual int64_t GetMusicCurrentPosInMS(int32_t music_id) {
    (void)music_id;
    return -1;
  }
  virtual void SeekMusicToPosInTime(int32_t music_id, int32_t position_ms) {
    (void)music_id;
    (void)position_ms;
  }
  // -1 on failure.
  virtual int64_t GetMusicDurationInMS(const std::string& path) {
    (void)path;
    return -1;
  }
  virtual void Clear() {}
  // The thread the voice engine runs its audio work on.
  virtual void SetWorkerThread(rtc::Thread* worker_thread) = 0;
  // One captured 10 ms block, interleaved, overwritten in place with what is
  // to be sent.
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
  ~AudioEffecter() override = default;
};

}  // namespace webrtc

#endif  // MEDIA_ENGINE_AUDIO_EFFECTER_H_
