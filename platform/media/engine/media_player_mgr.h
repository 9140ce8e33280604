#ifndef MEDIA_ENGINE_MEDIA_PLAYER_MGR_H_
#define MEDIA_ENGINE_MEDIA_PLAYER_MGR_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/scoped_refptr.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "call/audio_state.h"
#include "rtc_base/ref_count.h"

namespace rtc {
class Thread;
}  // namespace rtc

namespace webrtc {

// One source to play: a local file or a network URL.
struct MediaPlayerSourceConfig {
  int32_t player_id = 0;
  std::string path;
  // Further plays after the first; -1 plays for ever.
  int32_t loop_count = 0;
  // Mix the player's audio into the published audio.
  bool publish = false;
  // Where a loop restarts.
  int64_t start_time_ms = 0;
  bool auto_play = true;
  // The published video's encoder settings; 0 derives them.
  int32_t video_encode_width = 0;
  int32_t video_encode_height = 0;
  int32_t video_encode_fps = 0;
  int32_t video_encode_bitrate_kbps = 0;
};

struct ZELKCoreMediaPlayerStreamInfo {
  bool has_video = false;
  bool has_audio = false;
  int32_t width = 0;
  int32_t height = 0;
  int32_t audio_sample_rate = 0;
  int32_t audio_channels = 0;
};

struct ZELKCoreMediaPlayerStats {
  int32_t m1 = 0;
  int32_t m2 = 0;
  int32_t m3 = 0;
  int32_t m4 = 0;
};

// Player states, events and reasons as the observer receives them.
enum MediaPlayerState : int32_t {
  kPlayerStateIdle = 0,
  kPlayerStateOpening = 1,
  kPlayerStateOpenCompleted = 2,
  kPlayerStatePlaying = 3,
  kPlayerStatePaused = 4,
  kPlayerStatePlayCompleted = 5,
  kPlayerStateStopped = 6,
  kPlayerStateFailed = 7,
};
enum MediaPlayerEvent : int32_t {
  kPlayerEventFirstDisplayed = 0,
  kPlayerEventBufferRecover = 1,
  kPlayerEventError = 2,
  kPlayerEventSeekComplete = 3,
  kPlayerEventSeekError = 4,
};
enum MediaPlayerReason : int32_t {
  kPlayerReasonNone = 0,
  kPlayerReasonInvalidArguments = 1,
  kPlayerReasonObjNotInitialized = 2,
  kPlayerReasonSrcBufferUnderflow = 3,
  kPlayerReasonCodecNotSupported = 4,
  kPlayerReasonUnknown = 5,
};

// Reports of the players, called on the players' own threads: return
// quickly.
class MediaPlayerObserver : public rtc::RefCountInterface {
 public:
  virtual void OnPlayerStateChanged(int32_t player_id, int32_t state, int32_t reason,
                                    const std::string& message) = 0;
  virtual void OnPlayProgress(int32_t player_id, int64_t position_ms, int64_t duration_ms) = 0;
  virtual void OnPlayBufferUpdated(int32_t player_id, int64_t buffered_ms) = 0;
  virtual void OnPlayerEvent(int32_t player_id, int32_t event, int64_t value,
                             const std::string& message) = 0;
  virtual void OnPlayerMediaStats(int32_t player_id, const ZELKCoreMediaPlayerStats& stats) = 0;
  virtual void OnStreamInfo(int32_t player_id, const ZELKCoreMediaPlayerStreamInfo& info) = 0;

 protected:
  ~MediaPlayerObserver() override = default;
};

// The engine's media players, whose audio goes to the playout and, when
// they publish, into the captured audio, and whose video goes to a sink per
// player. Control comes from the engine thread; OnMicData from the capture
// thread. Results: 0 ok, -1 failed or no such player, unless said. The
// defaults answer as a manager without players does.
class MediaPlayerMgr : public rtc::RefCountInterface {
 public:
  // Null clears it; nothing for an absent player.
  virtual void SetVideoSink(int32_t /*player_id*/,
                            rtc::VideoSinkInterface<VideoFrame>* /*sink*/) {}
  // Used by players opened later.
  virtual void SetObserver(rtc::scoped_refptr<MediaPlayerObserver> /*observer*/) {}
  // Returns at once; the outcome comes as state reports.
  virtual int32_t Open(const MediaPlayerSourceConfig& /*config*/) { return -1; }
  virtual int32_t Play(int32_t /*player_id*/) { return -1; }
  // Always 0.
  virtual int32_t Stop(int32_t /*player_id*/) { return 0; }
  virtual int32_t Seek(int32_t /*player_id*/, int64_t /*position_ms*/) { return -1; }
  virtual int32_t Pause(int32_t /*player_id*/) { return -1; }
  virtual int32_t Resume(int32_t /*player_id*/) { return -1; }
  virtual int32_t MuteAudio(int32_t /*player_id*/, bool /*mute*/) { return -1; }
  // Volumes in percent, 0 to 150.
  virtual int32_t SetAllAudioVolume(int32_t /*player_id*/, int32_t /*volume*/) { return -1; }
  virtual int32_t SetAudioPublishVolume(int32_t /*player_id*/, int32_t /*volume*/) { return -1; }
  virtual int32_t SetAudioPlayoutVolume(int32_t /*player_id*/, int32_t /*volume*/) { return -1; }
  virtual int64_t GetCurrentPlayPosInMS(int32_t /*player_id*/) { return -1; }
  virtual int64_t GetDurationInMS(int32_t /*player_id*/) { return -1; }
  // Not supported: always -1.
  virtual int32_t SetAudioPitch(int32_t /*player_id*/, float /*pitch*/) { return -1; }
  virtual int32_t SetPlaybackSpeed(int32_t /*player_id*/, float /*speed*/) { return -1; }
  virtual int32_t SetCacheDir(int32_t /*player_id*/, const std::string& /*path*/) { return -1; }
  // Stops every player and drops the observer.
  virtual void Clear() {}
  virtual void SetWorkerThread(rtc::Thread* /*worker_thread*/) {}
  // One captured 10 ms block of interleaved 16-bit samples, rewritten in
  // place with the publishing players mixed in. Capture thread.
  virtual void OnMicData(int16_t* /*samples*/, size_t /*samples_per_channel*/, size_t /*bytes_per_frame*/,
                         int /*sample_rate*/, size_t /*channels*/) {}
  // kPlayerStateStopped for an absent player.
  virtual int32_t GetPlayerState(int32_t /*player_id*/) { return kPlayerStateStopped; }
  virtual void MuteLocalMicAudio(bool /*mute*/) {}

  // The audio state its sources are mixed through; null when the voice
  // engine goes. Worker thread.
  virtual void RegisterAudioState(rtc::scoped_refptr<AudioState> /*audio_state*/) {}

 protected:
  ~MediaPlayerMgr() override = default;
};

}  // namespace webrtc

#endif  // MEDIA_ENGINE_MEDIA_PLAYER_MGR_H_
