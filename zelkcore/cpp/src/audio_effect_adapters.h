#ifndef AUDIO_EFFECT_ADAPTERS_H_
#define AUDIO_EFFECT_ADAPTERS_H_

#include <cstdint>

#include "media/engine/audio_effecter.h"
#include "zelkcore_audio_effect_manager.h"

namespace zelk {

// The application's music observer as the effecter's. Runs on the threads
// the effecter reports on; a null observer hears nothing.
class MusicPlayObserverAdapter : public webrtc::MusicPlayObserver {
 public:
  explicit MusicPlayObserverAdapter(ZELKCoreMusicPlayObserver* observer) : observer_(observer) {}

  void OnStart(int32_t music_id, int32_t error) override;
  void OnPlayProgress(int32_t music_id, int64_t position_ms, int64_t duration_ms) override;
  void OnFinish(int32_t music_id, int32_t error) override;

 protected:
  ~MusicPlayObserverAdapter() override = default;

 private:
  ZELKCoreMusicPlayObserver* const observer_;  // not owned
};

// The application's external audio as the effecter's provider; pulled on
// the effecter's mix thread.
class ExternalAudioProviderAdapter : public webrtc::ExternalAudioProvider {
 public:
  explicit ExternalAudioProviderAdapter(ZELKCoreExternalAudioProvider* provider)
      : provider_(provider) {}

  void GetAudioFrame(webrtc::AudioEffecterFrame* frame) override;

 protected:
  ~ExternalAudioProviderAdapter() override = default;

 private:
  ZELKCoreExternalAudioProvider* const provider_;  // not owned
};

}  // namespace zelk

#endif  // AUDIO_EFFECT_ADAPTERS_H_
