#ifndef ZELKCORE_MEDIA_PLAYER_MANAGER_H_
#define ZELKCORE_MEDIA_PLAYER_MANAGER_H_

#include <cstdint>
#include <string>

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "media/engine/media_player_mgr.h"

namespace zelk {

// The players' figures and what a player found in its source, as the
// player module reports them.
using ZELKCoreMediaPlayerStats = webrtc::ZELKCoreMediaPlayerStats;
using ZELKCoreMediaPlayerStreamInfo = webrtc::ZELKCoreMediaPlayerStreamInfo;

// One source to open in a player: a local file or a network URL.
struct ZELKCoreMediaPlayerSource {
  int32_t playerId = 0;
  std::string path;
  int32_t loopCount = 0;  // further plays after the first; -1 for ever
  bool publish = false;   // the player replaces the camera and is sent
  int64_t startTimeMS = 0;
  bool autoPlay = true;   // plays as soon as it is open
  // The published video's encoder settings; all four above 0 or derived.
  int32_t videoEncodeWidth = 0;
  int32_t videoEncodeHeight = 0;
  int32_t videoEncodeFps = 0;
  int32_t videoEncodeBitrate = 0;  // kbit/s
};

// The application's observer of every player. Called on the players' own
// threads (state reports, progress timer, decoding); it must return
// quickly. States 0 to 7, events 0 to 4, reasons 0 to 5.
class ZELKCoreMediaPlayerObserver {
 public:
  virtual ~ZELKCoreMediaPlayerObserver() = default;
  virtual void OnPlayerStateChanged(int32_t player_id, int32_t state, int32_t reason,
                                    const char* message) = 0;
  virtual void OnPlayProgress(int32_t player_id, int64_t position_ms, int64_t duration_ms) = 0;
  virtual void OnPlayBufferUpdated(int32_t player_id, int64_t buffered_ms) = 0;
  virtual void OnPlayerEvent(int32_t player_id, int32_t event, int64_t value,
                             const char* message) = 0;
  virtual void OnPlayerMediaStats(int32_t player_id, const ZELKCoreMediaPlayerStats& stats) = 0;
  virtual void OnStreamInfo(int32_t player_id, const ZELKCoreMediaPlayerStreamInfo& info) = 0;
};

// The engine's media players. Any thread may call; each call is carried to
// the engine thread and its result returned. Results: 0 success, -1 failure
// or no player module, 1 nothing to do. The engine owns it: the
// application never deletes it.
class ZELKCoreMediaPlayerManager {
 protected:
  virtual ~ZELKCoreMediaPlayerManager() = default;

 public:
  // Null is allowed; the observer is not owned. Players opened later use it.
  virtual int32_t SetObserver(ZELKCoreMediaPlayerObserver* observer) = 0;
  // Where the player's video is shown locally; not owned, kept until Stop.
  virtual int32_t SetVideoView(int32_t player_id,
                               rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) = 0;
  virtual int32_t Open(const ZELKCoreMediaPlayerSource& source) = 0;
  virtual int32_t Play(int32_t player_id) = 0;
  virtual int32_t Stop(int32_t player_id) = 0;
  virtual int32_t Seek(int32_t player_id, int64_t position_ms) = 0;
  virtual int32_t Pause(int32_t player_id) = 0;
  virtual int32_t Resume(int32_t player_id) = 0;
  virtual int32_t MuteAudio(int32_t player_id, bool mute) = 0;
  // Volumes in percent, 0 to 150.
  virtual int32_t SetAllAudioVolume(int32_t player_id, int32_t volume) = 0;
  virtual int32_t SetAudioPublishVolume(int32_t player_id, int32_t volume) = 0;
  virtual int32_t SetAudioPlayoutVolume(int32_t player_id, int32_t volume) = 0;
  virtual int64_t GetCurrentPlayPosInMS(int32_t player_id) = 0;
  virtual int64_t GetDurationInMS(int32_t player_id) = 0;
  // Not supported by the players: -1.
  virtual int32_t SetAudioPitch(int32_t player_id, float pitch) = 0;
  virtual int32_t SetPlaybackSpeed(int32_t player_id, float speed) = 0;
  virtual int32_t SetCacheDir(int32_t player_id, const char* path) = 0;
};

}  // namespace zelk

#endif  // ZELKCORE_MEDIA_PLAYER_MANAGER_H_
