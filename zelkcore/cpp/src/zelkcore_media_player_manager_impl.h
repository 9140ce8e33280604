#ifndef ZELKCORE_MEDIA_PLAYER_MANAGER_IMPL_H_
#define ZELKCORE_MEDIA_PLAYER_MANAGER_IMPL_H_

#include <cstdint>
#include <map>

#include "api/scoped_refptr.h"
#include "media/engine/media_player_mgr.h"
#include "media_player_core_hooks.h"
#include "media_player_observer_adapter.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/thread.h"
#include "zelkcore_media_player_manager.h"

namespace zelk {

// A player's own encoder settings for its published video.
struct MediaPlayerEncodeParam {
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 0;
  int32_t bitrate = 0;  // kbit/s
};

// Bitrate in kbit/s for a published player's video by its area; a size
// above 1920 x 1080 is brought down to it first.
int32_t ComputePlayerEncodeBitrate(int32_t* width, int32_t* height);

// The engine's face of the player module. Every operation runs on the
// engine thread, so its maps need no lock. Counted: the engine keeps one
// reference and calls Close on the engine thread before it lets go; after
// Close every operation answers as without a module.
class ZELKCoreMediaPlayerManagerImpl : public ZELKCoreMediaPlayerManager,
                                       public rtc::RefCountInterface {
 public:
  // `engine_thread` and `hooks` are not owned; any may be null.
  static rtc::scoped_refptr<ZELKCoreMediaPlayerManagerImpl> Create(
      rtc::Thread* engine_thread, rtc::scoped_refptr<webrtc::MediaPlayerMgr> module,
      MediaPlayerCoreHooks* hooks);

  int32_t SetObserver(ZELKCoreMediaPlayerObserver* observer) override;
  int32_t SetVideoView(int32_t player_id,
                       rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) override;
  int32_t Open(const ZELKCoreMediaPlayerSource& source) override;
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
  int32_t SetCacheDir(int32_t player_id, const char* path) override;

  // For the engine's player hooks, on the engine thread.
  void SetVideoCaptureCallback(int32_t player_id,
                               rtc::VideoSinkInterface<webrtc::VideoFrame>* sink);
  rtc::VideoSinkInterface<webrtc::VideoFrame>* GetVideoView(int32_t player_id);
  // True when the player's source gave all four encode values above 0.
  bool GetPlayerEncodeParam(int32_t player_id, MediaPlayerEncodeParam* out);
  void MuteLocalMicAudio(bool mute);
  // Stops every player of the module.
  void Clear();
  // The engine's end of it: stops the players, detaches the module's
  // observer, forgets the hooks and the module. Blocking on the engine
  // thread; later calls answer as without a module.
  void Close();

  // Posted by the adapter; engine thread.
  void AutoPlay(int32_t player_id);
  void CheckOrUpdateEncParam(int32_t player_id, int32_t width, int32_t height);

 protected:
  ZELKCoreMediaPlayerManagerImpl(rtc::Thread* engine_thread,
                                 rtc::scoped_refptr<webrtc::MediaPlayerMgr> module,
                                 MediaPlayerCoreHooks* hooks);
  ~ZELKCoreMediaPlayerManagerImpl() override;

 private:
  // Runs `f` on the engine thread, holding a reference for the call.
  template <class R, class F>
  R OnEngine(const char* name, F&& f);
  void CloseOnEngine();
  int32_t StopPlayer(int32_t player_id);

  rtc::Thread* const engine_thread_;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> module_;
  MediaPlayerCoreHooks* hooks_;
  std::map<int32_t, rtc::VideoSinkInterface<webrtc::VideoFrame>*> video_views_;
  std::map<int32_t, webrtc::MediaPlayerSourceConfig> configs_;
  const rtc::scoped_refptr<MediaPlayerManagerLink> link_;
  bool closed_ = false;
};

}  // namespace zelk

#endif  // ZELKCORE_MEDIA_PLAYER_MANAGER_IMPL_H_
