#ifndef MODULES_AUDIO_EFFECTER_AUDIO_EFFECTER_IMPL_H_
#define MODULES_AUDIO_EFFECTER_AUDIO_EFFECTER_IMPL_H_

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/audio/audio_frame.h"
#include "api/scoped_refptr.h"
#include "common_audio/resampler/include/push_resampler.h"
#include "media/engine/audio_effecter.h"
#include "modules/audio_effecter/audio_mixer_source.h"
#include "modules/audio_effecter/music_audio_player_source.h"
#include "modules/audio_mixer/audio_mixer_impl.h"
#include "rtc_base/platform_thread.h"
#include "rtc_base/thread.h"

namespace zelk {

// The audio effects of the local voice path. The microphone block is mixed
// with the published music and the external audio by a send mixer of its
// own; the playout hears the music, the external audio and the looped-back
// microphone through the registered audio state.
//
// Each source pointer has its own lock; the audio state is changed only by
// blocking invokes on the worker thread, sometimes with a source lock held,
// so no source lock is ever taken on the worker thread.
class AudioEffecterImpl : public webrtc::AudioEffecter {
 public:
  explicit AudioEffecterImpl(bool pace_music);

  void SetMusicObserver(int32_t music_id,
                        rtc::scoped_refptr<webrtc::MusicPlayObserver> observer) override;
  void SetMicLookback(bool enable) override;
  void SetMicLookbackVolume(int32_t volume) override;
  void SetMixExternalAudio(bool send_enable, bool play_enable) override;
  void SetExternalAudioProvider(
      rtc::scoped_refptr<webrtc::ExternalAudioProvider> provider) override;
  int32_t PushExternalAudioFrame(const int16_t* data, int32_t length, int32_t sample_rate,
                                 int32_t channels) override;
  void SetMixExternalAudioVolume(int32_t send_volume, int32_t play_volume) override;
  int32_t StartMusicPlay(const webrtc::AudioMusicParam& param) override;
  void StopMusicPlay(int32_t music_id) override;
  void PauseMusicPlay(int32_t music_id, bool pause) override;
  void SetMusicPitch(int32_t music_id, float pitch) override;
  void SetMusicSpeedRate(int32_t music_id, float speed_rate) override;
  void SetAllMusicVolume(int32_t volume) override;
  void SetMusicPublishVolume(int32_t music_id, int32_t volume) override;
  void SetMusicPlayoutVolume(int32_t music_id, int32_t volume) override;
  int64_t GetMusicCurrentPosInMS(int32_t music_id) override;
  void SeekMusicToPosInTime(int32_t music_id, int32_t position_ms) override;
  int64_t GetMusicDurationInMS(const std::string& path) override;
  void Clear() override;
  void SetWorkerThread(rtc::Thread* worker_thread) override;
  void OnMicData(int16_t* data, size_t samples_per_channel, size_t bytes_per_frame,
                 int sample_rate, size_t channels) override;
  void RegisterAudioState(rtc::scoped_refptr<webrtc::AudioState> audio_state) override;

  // For tests: sources in the send mixer, and whether the microphone's is.
  size_t send_source_count_for_testing() const { return send_mixer_->source_count(); }
  bool has_mic_send_source_for_testing();

 protected:
  ~AudioEffecterImpl() override;

 private:
  // Blocking, on the worker thread; skipped without an audio state.
  void AddToAudioState(webrtc::AudioMixer::Source* source, const char* where);
  void RemoveFromAudioState(webrtc::AudioMixer::Source* source, const char* where);
  void ChangeAudioState(webrtc::AudioMixer::Source* source, bool add, const char* where);
  void EnsureMicSendSource();
  // Drops the microphone send source once nothing is published.
  void DropMicSendSourceIfUnused();
  void ClearProvider();
  void MixLoop();
  int32_t PushExternal(const int16_t* data, int32_t length, int32_t sample_rate,
                       int32_t channels);
  std::shared_ptr<MusicAudioPlayerSource> FindPlayer(int32_t music_id);

  const bool pace_music_;
  rtc::scoped_refptr<webrtc::AudioMixerImpl> send_mixer_;
  webrtc::AudioFrame mix_frame_;
  std::vector<int16_t> mix_copy_;
  webrtc::PushResampler<int16_t> resampler_;

  std::mutex player_lock_;
  std::map<int32_t, std::shared_ptr<MusicAudioPlayerSource>> players_;
  std::map<int32_t, std::unique_ptr<AudioMixerSource>> music_send_sources_;
  std::mutex observer_lock_;
  std::map<int32_t, rtc::scoped_refptr<webrtc::MusicPlayObserver>> observers_;

  std::mutex lookback_lock_;
  std::unique_ptr<AudioMixerSource> lookback_source_;
  bool lookback_enabled_ = false;
  std::mutex mic_send_lock_;
  std::unique_ptr<AudioMixerSource> mic_send_source_;
  std::mutex external_play_lock_;
  std::unique_ptr<AudioMixerSource> external_play_source_;
  bool external_play_enabled_ = false;
  std::mutex external_send_lock_;
  std::unique_ptr<AudioMixerSource> external_send_source_;
  std::atomic<bool> external_send_enabled_{false};

  std::mutex provider_lock_;
  rtc::scoped_refptr<webrtc::ExternalAudioProvider> provider_;
  std::atomic<bool> provider_active_{false};
  rtc::PlatformThread mix_thread_;
  int64_t last_tick_ms_ = 0;

  std::mutex format_lock_;
  int external_rate_ = 48000;
  int external_channels_ = 1;
  std::atomic<int> mic_rate_{48000};
  std::atomic<int> mic_channels_{1};
  bool mic_format_logged_ = false;

  std::mutex state_lock_;
  rtc::scoped_refptr<webrtc::AudioState> audio_state_;
  rtc::Thread* worker_thread_ = nullptr;
};

rtc::scoped_refptr<webrtc::AudioEffecter> CreateAudioEffecter(bool pace_music);

}  // namespace zelk

#endif  // MODULES_AUDIO_EFFECTER_AUDIO_EFFECTER_IMPL_H_
