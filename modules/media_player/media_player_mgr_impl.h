/*
 * Declares the player manager and the factory that hands it out. The constructor is protected, so
 * other code gets an instance from CreateMediaPlayerMgr and holds it through a reference count.
 * The members stand in three groups, each behind its own mutex: the players, the microphone mix,
 * and what the engine registers from outside. The microphone's rate, channel count and mute flag
 * are atomics, so they can be read and written without taking a lock.
 */
#ifndef MODULES_MEDIA_PLAYER_MEDIA_PLAYER_MGR_IMPL_H_
#define MODULES_MEDIA_PLAYER_MEDIA_PLAYER_MGR_IMPL_H_

#include <map>
#include <memory>
#include <mutex>

#include "api/audio/audio_frame.h"
#include "common_audio/resampler/include/push_resampler.h"
#include "media/engine/media_player_mgr.h"
#include "modules/audio_mixer/audio_mixer_impl.h"
#include "modules/media_player/media_player_stream.h"
#include "modules/media_player/send_audio_mixer_source.h"

namespace zelk {

// The engine's players by id. Their playback sources go into the voice
// engine's audio state on the worker thread; a publishing player's audio is
// mixed with the microphone in OnMicData on the capture thread, at the
// microphone block's length and rate.
class MediaPlayerMgr : public webrtc::MediaPlayerMgr {
 public:
  void SetVideoSink(int32_t player_id, rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) override;
  void SetObserver(rtc::scoped_refptr<webrtc::MediaPlayerObserver> observer) override;
  int32_t Open(const webrtc::MediaPlayerSourceConfig& config) override;
  int32_t Play(int32_t player_id) override;
  int32_t Stop(int32_t player_id) override;
  int32_t Seek(int32_t player_id, int64_t position_ms) override;
  int32_t Pause(int32_t player_id) override;
  int32_t Resume(int32_t player_id) override;
  int32_t MuteAudio(int32_t player_id, bool mute) override;
  int32_t SetAllAudioVolume(int32_t player_id, int32_t volume) override;
  int32_t SetAudioPublishVolume(int32_t player_id, int32_t volume) override;
  int32_t SetAudioPlayoutVolume(int32_t player_id, int32_t volume) override;
  int64_t GetCurrentPlayPosInMS(int32_t player_id) override;
  int64_t GetDurationInMS(int32_t player_id) override;
  int32_t SetAudioPitch(int32_t player_id, float pitch) override;
  int32_t SetPlaybackSpeed(int32_t player_id, float speed) override;
  int32_t SetCacheDir(int32_t player_id, const std::string& path) override;
  void Clear() override;
  void SetWorkerThread(rtc::Thread* worker_thread) override;
  // Works in place on the caller's buffer and must write no further than samples_per_channel times
  // channels, since the caller may hold other data behind the block.
  void OnMicData(int16_t* samples, size_t samples_per_channel, size_t bytes_per_frame,
                 int sample_rate, size_t channels) override;
  // An id with no player answers kPlayerStateStopped, not an error code.
  int32_t GetPlayerState(int32_t player_id) override;
  void MuteLocalMicAudio(bool mute) override;
  void RegisterAudioState(rtc::scoped_refptr<webrtc::AudioState> audio_state) override;

  // Counts the microphone's own source too: two publishing players give 3, and none gives 0.
  size_t mixer_source_count() const { return mixer_->source_count(); }
  bool has_mic_send_source();

 protected:
  explicit MediaPlayerMgr(bool enable_sync_fix);
  ~MediaPlayerMgr() override;

 private:
  // The shared pointer keeps the stream alive for the caller even if its map entry goes meanwhile.
  std::shared_ptr<MediaPlayerStream> Find(int32_t player_id);
  void InitMicSendSource();
  void DestroyMicSendSource();
  void RunOnWorker(const char* name, std::function<void()> task);

  const bool enable_sync_fix_;
  rtc::scoped_refptr<webrtc::AudioMixerImpl> mixer_;

  std::mutex map_lock_;
  std::map<int32_t, std::shared_ptr<MediaPlayerStream>> players_;

  std::mutex mic_lock_;
  webrtc::AudioFrame mix_frame_;
  std::unique_ptr<SendAudioMixerSource> mic_source_;
  webrtc::PushResampler<int16_t> mix_resampler_;
  std::vector<int16_t> resampled_mix_;
  std::atomic<int> mic_rate_{48000};
  std::atomic<int> mic_channels_{1};
  bool first_block_ = true;
  // Silences the microphone's part only: publishing players are still heard in the block.
  std::atomic<bool> mic_muted_{false};

  std::mutex state_lock_;
  rtc::scoped_refptr<webrtc::AudioState> audio_state_;
  rtc::scoped_refptr<webrtc::MediaPlayerObserver> observer_;
  // Not owned: the thread must outlive its use here.
  rtc::Thread* worker_thread_ = nullptr;
};

// The one manager of the engine, with one reference for the caller.
rtc::scoped_refptr<webrtc::MediaPlayerMgr> CreateMediaPlayerMgr(bool enable_sync_fix);

}  // namespace zelk

#endif  // MODULES_MEDIA_PLAYER_MEDIA_PLAYER_MGR_IMPL_H_
