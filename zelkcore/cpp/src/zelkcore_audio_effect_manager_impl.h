#ifndef ZELKCORE_AUDIO_EFFECT_MANAGER_IMPL_H_
#define ZELKCORE_AUDIO_EFFECT_MANAGER_IMPL_H_

#include <atomic>
#include <cstdint>

#include "api/scoped_refptr.h"
#include "media/engine/audio_effecter.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/thread.h"
#include "zelkcore_audio_effect_manager.h"

namespace zelk {

// The engine's front of the audio effecter. The application's operations
// are carried to the engine thread; the engine's own run where it calls
// them (MixExternalAudioFrame on the application's thread). Counted: the
// engine hands a reference to whoever calls past its lock, so a call in
// flight keeps the manager and its effecter while the engine lets go.
class ZELKCoreAudioEffectManagerImpl : public ZELKCoreAudioEffectManager,
                                       public rtc::RefCountInterface {
 public:
  // `engine_thread` is not owned; either may be null.
  static rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> Create(
      rtc::Thread* engine_thread, rtc::scoped_refptr<webrtc::AudioEffecter> effecter);

  void SetMusicObserver(int32_t music_id, ZELKCoreMusicPlayObserver* observer) override;
  void StartPlayMusic(const ZELKCoreAudioMusicParam& param) override;
  void StopPlayMusic(int32_t music_id) override;
  void PausePlayMusic(int32_t music_id) override;
  void ResumePlayMusic(int32_t music_id) override;
  void SetAllMusicVolume(int32_t volume) override;
  void SetMusicPublishVolume(int32_t music_id, int32_t volume) override;
  void SetMusicPlayoutVolume(int32_t music_id, int32_t volume) override;
  int64_t GetMusicCurrentPosInMS(int32_t music_id) override;
  int64_t GetMusicDurationInMS(const char* path) override;
  void SeekMusicToPosInTime(int32_t music_id, int32_t position_ms) override;
  void SetMusicPitch(int32_t music_id, float pitch) override;
  void SetMusicSpeedRate(int32_t music_id, float speed_rate) override;
  void SetMusicScratchSpeedRate(int32_t music_id, float speed_rate) override;

  // The engine's own, on the thread it calls from.
  void ClearAudioEffecter();
  int32_t SetMicLookback(bool enable);
  void SetMicLookbackVolume(int32_t volume);
  void EnableMixExternalAudioFrame(bool publish, bool playout);
  // Carried to the engine thread. Null is handed on as null.
  void SetMixExternalAudioProvider(ZELKCoreExternalAudioProvider* provider);
  // -3 null data, -4 zero length, -5 no effecter, else the effecter's result.
  int32_t MixExternalAudioFrame(const uint8_t* data, uint32_t length, uint32_t sample_rate,
                                uint32_t channels);
  // Carried to the engine thread.
  void SetMixExternalAudioVolume(int32_t publish_volume, int32_t playout_volume);
  // The engine's end of it, after ClearAudioEffecter: every later call,
  // from any thread, answers as without an effecter. The effecter itself
  // goes with the last reference.
  void Close() { closed_ = true; }

 protected:
  ZELKCoreAudioEffectManagerImpl(rtc::Thread* engine_thread,
                                 rtc::scoped_refptr<webrtc::AudioEffecter> effecter);
  ~ZELKCoreAudioEffectManagerImpl() override;

 private:
  template <class R, class F>
  R OnEngine(const char* name, F&& f);

  rtc::Thread* const engine_thread_;
  // Set once, released with the manager: calls from other threads read it
  // without a lock; the effecter locks its own state.
  const rtc::scoped_refptr<webrtc::AudioEffecter> effecter_;
  std::atomic<bool> closed_{false};
};

}  // namespace zelk

#endif  // ZELKCORE_AUDIO_EFFECT_MANAGER_IMPL_H_
