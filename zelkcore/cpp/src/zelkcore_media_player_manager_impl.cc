/*
 * Forwards player operations to a media player module, with each call moved onto the engine thread
 * by OnEngine. Next to the module it keeps two maps by player id: the source config stored by Open
 * and the video view stored by SetVideoView; StopPlayer erases both entries. Play and Stop also go
 * through the engine's hooks, while the other player controls go to the module alone. Reports come
 * back through an adapter and a link, which post AutoPlay and CheckOrUpdateEncParam here; both
 * consult the stored config, so a report that arrives after a stop has no effect. Closing ends in
 * one state, with no module, no hooks and empty maps, which the operations check for.
 */
#include "zelkcore_media_player_manager_impl.h"

#include <utility>

#include "engine_thread_call.h"
#include "modules/media_player/media_player_stream.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"

namespace zelk {
namespace {

// Frame rate of a published player whose source gives no encode values.
constexpr int32_t kDerivedPlayerFps = 25;

// Upper area bounds and their bitrates (kbit/s); a larger size is brought
// down to 1920 x 1080 first.
constexpr struct {
  // The bounds are inclusive and the rows must stay in rising order, because the lookup takes the
  // first row that fits. 320 x 240 is 76800 and gets 300, while 321 x 240 is 77040 and already
  // falls into the 600 row.
  int64_t max_area;
  int32_t kbps;
} kBitrateByArea[] = {
    {19200, 200}, {76800, 300}, {307200, 600}, {518400, 800}, {921600, 1200}, {2073600, 2000},
};

// Takes the result of the null test, not the pointer: true gives "nullptr".
const char* NullText(bool null) { return null ? "nullptr" : "not nullptr"; }

}  // namespace

// Both arguments are read and may be written back, so the caller has to encode with the values it
// finds afterwards. Neither pointer is checked for null.
int32_t ComputePlayerEncodeBitrate(int32_t* width, int32_t* height) {
  // One side over its limit is enough to replace both: 1921 x 100 becomes 1920 x 1080 at 2000,
  // although its own area of 192100 would have fitted the 600 row.
  if (*width > 1920 || *height > 1080) {
    *width = 1920;
    *height = 1080;
    return 2000;
  }
  const int64_t area = static_cast<int64_t>(*width) * *height;
  for (const auto& row : kBitrateByArea) {
    // After the cap above, a size without negative sides has an area of at most 1920 * 1080 =
    // 2073600, which is exactly the last bound, so some row matches. An area of 0 takes the first
    // row, 200.
    if (area <= row.max_area) return row.kbps;
  }
  return 2000;
}

// The constructor is protected, so this is how a manager is made; RefCountedObject supplies the
// counting that RefCountInterface only declares.
rtc::scoped_refptr<ZELKCoreMediaPlayerManagerImpl> ZELKCoreMediaPlayerManagerImpl::Create(
    rtc::Thread* engine_thread, rtc::scoped_refptr<webrtc::MediaPlayerMgr> module,
    MediaPlayerCoreHooks* hooks) {
  return rtc::scoped_refptr<ZELKCoreMediaPlayerManagerImpl>(
      new rtc::RefCountedObject<ZELKCoreMediaPlayerManagerImpl>(engine_thread, std::move(module),
                                                                hooks));
}

// The link gets a raw pointer to this object, not a counted one, so it does not keep the manager
// alive. That is why it has to be detached before the manager goes.
ZELKCoreMediaPlayerManagerImpl::ZELKCoreMediaPlayerManagerImpl(
    rtc::Thread* engine_thread, rtc::scoped_refptr<webrtc::MediaPlayerMgr> module,
    MediaPlayerCoreHooks* hooks)
    : engine_thread_(engine_thread),
      module_(std::move(module)),
      hooks_(hooks),
      link_(new rtc::RefCountedObject<MediaPlayerManagerLink>(this, engine_thread)) {}

// Calls CallOnThread directly instead of OnEngine: the count has already reached zero here, and
// the temporary reference that OnEngine takes would drop it to zero a second time and delete the
// object again.
ZELKCoreMediaPlayerManagerImpl::~ZELKCoreMediaPlayerManagerImpl() {
  ZLOG(LS_INFO) << "~ZELKCoreMediaPlayerManagerImpl";
  // The engine closes it first; if not, the players' reports must still
  // find the link detached before this goes.
  if (!closed_) CallOnThread<void>(engine_thread_, "Close", [this] { CloseOnEngine(); });
  // If the call above ran, closed_ is set and this is skipped. Otherwise the cleanup is done on
  // the current thread, so that the link is detached in either case.
  if (!closed_) CloseOnEngine();  // the engine thread is gone
}

// The way onto the engine thread for the public operations. The lambdas capture `this` and in
// places references to the caller's arguments, which works because the caller waits here until the
// lambda has returned its result.
template <class R, class F>
R ZELKCoreMediaPlayerManagerImpl::OnEngine(const char* name, F&& f) {
  // A caller on another thread keeps the manager for its call.
  rtc::scoped_refptr<ZELKCoreMediaPlayerManagerImpl> self(this);
  return CallOnThread<R>(engine_thread_, name, std::forward<F>(f));
}

void ZELKCoreMediaPlayerManagerImpl::Close() {
  OnEngine<void>("Close", [this] { CloseOnEngine(); });
}

// Engine thread, apart from the destructor's fallback. The order matters: the players are stopped
// first, then the module loses its observer, then the link loses the manager, and only then are
// the hooks, maps and module dropped.
void ZELKCoreMediaPlayerManagerImpl::CloseOnEngine() {
  if (closed_) return;
  // Set before any of the work, because stopping the players waits for their threads and another
  // Close can run on this thread meanwhile. That nested call then returns at the check above.
  closed_ = true;
  if (module_) {
    ZLOG_OP(LS_INFO, "CloseOnEngine") << "mediaplayer Clear, media_player_mgr_ Clear";
    // Joins the players' threads; their last reports only post to us.
    module_->Clear();
    module_->SetObserver(nullptr);
  }
  // Done for a manager without a module as well. Tasks that the adapter has already posted look
  // the manager up through the link and from here on find none.
  link_->Detach();
  hooks_ = nullptr;
  video_views_.clear();
  configs_.clear();
  // Drops only this manager's reference. The null pointer is what the later operations test, and
  // it makes them return -1 or merely log.
  module_ = nullptr;
}

// Each call wraps the observer in a new adapter. A null observer is wrapped too, so the module
// still has an adapter to report to and the call returns 0.
int32_t ZELKCoreMediaPlayerManagerImpl::SetObserver(ZELKCoreMediaPlayerObserver* observer) {
  return OnEngine<int32_t>("SetObserver", [this, observer]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "SetObserver") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    module_->SetObserver(rtc::scoped_refptr<webrtc::MediaPlayerObserver>(
        new rtc::RefCountedObject<MediaPlayerObserverAdapter>(observer, link_)));
    return 0;
  });
}

// Only remembers the pointer for GetVideoView; nothing is handed to the module here, which is
// SetVideoCaptureCallback's part. The view is not owned and must stay valid until Stop or Close
// drops the entry. It may be set before the player is opened.
int32_t ZELKCoreMediaPlayerManagerImpl::SetVideoView(
    int32_t player_id, rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) {
  return OnEngine<int32_t>("SetVideoView", [this, player_id, sink]() -> int32_t {
    ZLOG_OP(LS_INFO, "SetVideoView") << "mediaplayer SetVideoView sink playerId:" << player_id
                  << ", sink:" << NullText(sink == nullptr);
    // Tests closed_ and not module_, as the map needs no module. Without this check a view set
    // after Close would stay in the map.
    if (closed_) return -1;
    video_views_[player_id] = sink;
    return 0;
  });
}

// Returns 0 when the module accepts the source, 1 when the player is not in the stopped state and
// -1 without a module; other values are the module's own errors. `source` is captured by reference
// and is needed only until this call returns.
int32_t ZELKCoreMediaPlayerManagerImpl::Open(const ZELKCoreMediaPlayerSource& source) {
  return OnEngine<int32_t>("Open", [this, &source]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "Open") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "Open") << "mediaplayer Open, playerId[" << source.playerId << "], loopCount["
                  << source.loopCount << "], path[" << source.path << "], publish["
                  << source.publish << "], startTimeMS[" << source.startTimeMS << "], autoPlay["
                  << source.autoPlay << "], videoEncodeWidth[" << source.videoEncodeWidth
                  << "], videoEncodeHeight[" << source.videoEncodeHeight << "], videoEncodeFps["
                  << source.videoEncodeFps << "], videoEncodeBitrate["
                  << source.videoEncodeBitrate << "]";
    const int32_t state = module_->GetPlayerState(source.playerId);
    // Checked before configs_ is touched, so a second Open of a running player leaves the config
    // of the first in force, including its publish, auto_play and encode values.
    if (state != webrtc::kPlayerStateStopped) {
      ZLOG_OP(LS_INFO, "Open") << "mediaplayer Open nothing to do, player state is not stopped, state = "
                    << state;
      return 1;
    }
    webrtc::MediaPlayerSourceConfig config;
    config.player_id = source.playerId;
    config.path = source.path;
    config.loop_count = source.loopCount;
    config.publish = source.publish;
    config.start_time_ms = source.startTimeMS;
    config.auto_play = source.autoPlay;
    config.video_encode_width = source.videoEncodeWidth;
    config.video_encode_height = source.videoEncodeHeight;
    config.video_encode_fps = source.videoEncodeFps;
    config.video_encode_bitrate_kbps = source.videoEncodeBitrate;
    // Stored before the module opens the player, so that the config is already there when a report
    // of this opening leads to AutoPlay or CheckOrUpdateEncParam.
    configs_[source.playerId] = config;
    const int32_t result = module_->Open(config);
    if (result != 0) ZLOG_OP(LS_ERROR, "Open") << "mediaplayer Open failed, ret = " << result;
    return result;
  });
}

// Prepares the engine through the hooks first and starts the module's player last. Returns 1 if it
// is already playing, -1 in a state that cannot be played, and a non-zero answer of
// StartMediaPlayer unchanged, in which case the module is not told to play.
int32_t ZELKCoreMediaPlayerManagerImpl::Play(int32_t player_id) {
  return OnEngine<int32_t>("Play", [this, player_id]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "Play") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    if (!hooks_) {
      ZLOG_OP(LS_ERROR, "Play") << "mediaplayer zelkcore_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "Play") << "mediaplayer Play, playerId[" << player_id << "]";
    const int32_t state = module_->GetPlayerState(player_id);
    switch (state) {
      case webrtc::kPlayerStateOpenCompleted:
      case webrtc::kPlayerStatePaused:
      // The three states share one path, so playing again after a pause calls StartMediaPlayer and
      // sets the video mute anew.
      case webrtc::kPlayerStatePlayCompleted: {
        const int32_t started = hooks_->StartMediaPlayer(player_id);
        if (started != 0) {
          ZLOG_OP(LS_ERROR, "Play") << "mediaplayer StartMediaPlayer failed, ret = " << started;
          return started;
        }
        // The hooks reach into the engine, which may have closed us.
        if (!module_ || !hooks_) return -1;
        auto it = configs_.find(player_id);
        if (it != configs_.end()) {
          // A player that is not published still plays locally, with its outgoing video muted:
          // publish false gives mute true. The result of the mute call is only logged and does not
          // stop the playback.
          const bool mute = !it->second.publish;
          const int32_t muted = hooks_->MuteLocalVideo(player_id, mute);
          ZLOG_OP(LS_INFO, "Play") << "mediaplayer MuteVideo mute:" << mute << ", ret = " << muted;
          // MuteLocalVideo is a hook as well, so the module has to be tested again before the call
          // below uses it.
          if (!module_) return -1;
        }
        return module_->Play(player_id);
      }
      case webrtc::kPlayerStatePlaying:
        ZLOG_OP(LS_INFO, "Play") << "mediaplayer player state = " << PlayerStateName(state)
                      << ", nothing to do";
        return 1;
      default:
        ZLOG_OP(LS_ERROR, "Play") << "mediaplayer player state = " << PlayerStateName(state)
                       << ", this state can not be play";
        return -1;
    }
  });
}

// Engine thread, with module_ set by the caller's check. The sink is removed before the stop, and
// the map entries go even if the module reports a failure, so a late AutoPlay or encoder update
// finds no config.
int32_t ZELKCoreMediaPlayerManagerImpl::StopPlayer(int32_t player_id) {
  module_->SetVideoSink(player_id, nullptr);
  const int32_t result = module_->Stop(player_id);
  if (result != 0) {
    ZLOG_OP(LS_ERROR, "StopPlayer") << "mediaplayer Stop failed, playerId:" << player_id << " ret = " << result;
  }
  video_views_.erase(player_id);
  configs_.erase(player_id);
  return result;
}

int32_t ZELKCoreMediaPlayerManagerImpl::Stop(int32_t player_id) {
  return OnEngine<int32_t>("Stop", [this, player_id]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "Stop") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    if (!hooks_) {
      ZLOG_OP(LS_ERROR, "Stop") << "mediaplayer zelkcore_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "Stop") << "mediaplayer Stop, playerId[" << player_id << "]";
    // The module's result is logged inside and not returned: the engine's hook is told about the
    // stop either way, and its answer becomes the result of Stop.
    StopPlayer(player_id);
    // Stopping joins the player's threads, during which invokes towards
    // this thread still run: one may have closed us.
    if (!hooks_) return -1;
    return hooks_->StopMediaPlayer(player_id);
  });
}

// From here on the player controls need only the module, so unlike Play and Stop they also work on
// a manager created without hooks. Values are passed on unchecked, and the module's answer is
// returned as it is.
int32_t ZELKCoreMediaPlayerManagerImpl::Seek(int32_t player_id, int64_t position_ms) {
  return OnEngine<int32_t>("Seek", [this, player_id, position_ms]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "Seek") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "Seek") << "mediaplayer Seek, playerId[" << player_id << "], newPos[" << position_ms
                  << "]";
    return module_->Seek(player_id, position_ms);
  });
}

int32_t ZELKCoreMediaPlayerManagerImpl::Pause(int32_t player_id) {
  return OnEngine<int32_t>("Pause", [this, player_id]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "Pause") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "Pause") << "mediaplayer Pause, playerId[" << player_id << "]";
    return module_->Pause(player_id);
  });
}

int32_t ZELKCoreMediaPlayerManagerImpl::Resume(int32_t player_id) {
  return OnEngine<int32_t>("Resume", [this, player_id]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "Resume") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "Resume") << "mediaplayer Resume, playerId[" << player_id << "]";
    return module_->Resume(player_id);
  });
}

int32_t ZELKCoreMediaPlayerManagerImpl::MuteAudio(int32_t player_id, bool mute) {
  return OnEngine<int32_t>("MuteAudio", [this, player_id, mute]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "MuteAudio") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "MuteAudio") << "mediaplayer MuteAudio, playerId[" << player_id << "] muted[" << mute
                  << "]";
    return module_->MuteAudio(player_id, mute);
  });
}

// The volume is not limited here; whatever range applies is up to the module, whose result tells
// whether it was taken.
int32_t ZELKCoreMediaPlayerManagerImpl::SetAllAudioVolume(int32_t player_id, int32_t volume) {
  return OnEngine<int32_t>("SetAllAudioVolume", [this, player_id, volume]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "SetAllAudioVolume") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "SetAllAudioVolume") << "mediaplayer SetAllAudioVolume, playerId[" << player_id << "] volume["
                  << volume << "]";
    return module_->SetAllAudioVolume(player_id, volume);
  });
}

int32_t ZELKCoreMediaPlayerManagerImpl::SetAudioPublishVolume(int32_t player_id, int32_t volume) {
  return OnEngine<int32_t>("SetAudioPublishVolume", [this, player_id, volume]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "SetAudioPublishVolume") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "SetAudioPublishVolume") << "mediaplayer SetAudioPublishVolume, playerId[" << player_id << "] volume["
                  << volume << "]";
    return module_->SetAudioPublishVolume(player_id, volume);
  });
}

int32_t ZELKCoreMediaPlayerManagerImpl::SetAudioPlayoutVolume(int32_t player_id, int32_t volume) {
  return OnEngine<int32_t>("SetAudioPlayoutVolume", [this, player_id, volume]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "SetAudioPlayoutVolume") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "SetAudioPlayoutVolume") << "mediaplayer SetAudioPlayoutVolume, playerId[" << player_id << "] volume["
                  << volume << "]";
    return module_->SetAudioPlayoutVolume(player_id, volume);
  });
}

// Returns -1 without a module, whereas 0 is an ordinary position at the start, so callers should
// test for a negative value. Successful calls write no log line, which keeps frequent polling out
// of the log.
int64_t ZELKCoreMediaPlayerManagerImpl::GetCurrentPlayPosInMS(int32_t player_id) {
  return OnEngine<int64_t>("GetCurrentPlayPosInMS", [this, player_id]() -> int64_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "GetCurrentPlayPosInMS") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    return module_->GetCurrentPlayPosInMS(player_id);
  });
}

int64_t ZELKCoreMediaPlayerManagerImpl::GetDurationInMS(int32_t player_id) {
  return OnEngine<int64_t>("GetDurationInMS", [this, player_id]() -> int64_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "GetDurationInMS") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    return module_->GetDurationInMS(player_id);
  });
}

int32_t ZELKCoreMediaPlayerManagerImpl::SetAudioPitch(int32_t player_id, float pitch) {
  return OnEngine<int32_t>("SetAudioPitch", [this, player_id, pitch]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "SetAudioPitch") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "SetAudioPitch") << "mediaplayer SetAudioPitch, playerId[" << player_id << "] pitch[" << pitch
                  << "]";
    return module_->SetAudioPitch(player_id, pitch);
  });
}

int32_t ZELKCoreMediaPlayerManagerImpl::SetPlaybackSpeed(int32_t player_id, float speed) {
  return OnEngine<int32_t>("SetPlaybackSpeed", [this, player_id, speed]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "SetPlaybackSpeed") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "SetPlaybackSpeed") << "mediaplayer SetPlaybackSpeed, playerId[" << player_id << "] speedRate["
                  << speed << "]";
    return module_->SetPlaybackSpeed(player_id, speed);
  });
}

int32_t ZELKCoreMediaPlayerManagerImpl::SetCacheDir(int32_t player_id, const char* path) {
  // Building a std::string from a null pointer is undefined, so null becomes an empty path. The
  // lambda can refer to this local because OnEngine does not return before it has run.
  const std::string text = path ? path : "";
  return OnEngine<int32_t>("SetCacheDir", [this, player_id, &text]() -> int32_t {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "SetCacheDir") << "mediaplayer media_player_mgr_ is nullptr";
      return -1;
    }
    ZLOG_OP(LS_INFO, "SetCacheDir") << "mediaplayer SetCacheDir, playerId[" << player_id << "] path[" << text
                  << "]";
    return module_->SetCacheDir(player_id, text);
  });
}

// Connects a sink straight to the player's decoded video; null disconnects it. The sink is not
// owned, and StopPlayer disconnects it before the player is stopped.
void ZELKCoreMediaPlayerManagerImpl::SetVideoCaptureCallback(
    int32_t player_id, rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) {
  OnEngine<void>("SetVideoCaptureCallback", [this, player_id, sink] {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "SetVideoCaptureCallback") << "mediaplayer media_player_mgr_ is nullptr";
      return;
    }
    module_->SetVideoSink(player_id, sink);
  });
}

// Null means either that no view was set or that null was set. No module check is needed, as the
// map is empty after Close.
rtc::VideoSinkInterface<webrtc::VideoFrame>* ZELKCoreMediaPlayerManagerImpl::GetVideoView(
    int32_t player_id) {
  return OnEngine<rtc::VideoSinkInterface<webrtc::VideoFrame>*>(
      "GetVideoView", [this, player_id]() -> rtc::VideoSinkInterface<webrtc::VideoFrame>* {
        auto it = video_views_.find(player_id);
        return it == video_views_.end() ? nullptr : it->second;
      });
}

// All four values must be above 0, otherwise none is used: 640 x 360 at 15 fps with bitrate 0
// returns false and leaves `out` untouched. `out` may be null when only the answer matters, as in
// CheckOrUpdateEncParam.
bool ZELKCoreMediaPlayerManagerImpl::GetPlayerEncodeParam(int32_t player_id,
                                                          MediaPlayerEncodeParam* out) {
  return OnEngine<bool>("GetPlayerEncodeParam", [this, player_id, out] {
    auto it = configs_.find(player_id);
    if (it == configs_.end()) return false;
    const webrtc::MediaPlayerSourceConfig& c = it->second;
    if (c.video_encode_width <= 0 || c.video_encode_height <= 0 || c.video_encode_fps <= 0 ||
        c.video_encode_bitrate_kbps <= 0) {
      return false;
    }
    if (out) {
      out->width = c.video_encode_width;
      out->height = c.video_encode_height;
      out->fps = c.video_encode_fps;
      out->bitrate = c.video_encode_bitrate_kbps;
    }
    return true;
  });
}

// Takes no player id, since it applies to the module as a whole. Without a module the only sign is
// the log line.
void ZELKCoreMediaPlayerManagerImpl::MuteLocalMicAudio(bool mute) {
  OnEngine<void>("MuteLocalMicAudio", [this, mute] {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "MuteLocalMicAudio") << "mediaplayer media_player_mgr_ is nullptr";
      return;
    }
    module_->MuteLocalMicAudio(mute);
  });
}

// Differs from Close in that the module, its observer and the hooks stay in place, so later calls
// still reach the module.
void ZELKCoreMediaPlayerManagerImpl::Clear() {
  OnEngine<void>("Clear", [this] {
    if (!module_) {
      ZLOG_OP(LS_ERROR, "Clear") << "mediaplayer media_player_mgr_ is nullptr";
      return;
    }
    ZLOG_OP(LS_INFO, "Clear") << "mediaplayer Clear, media_player_mgr_ Clear";
    module_->Clear();
  });
}

void ZELKCoreMediaPlayerManagerImpl::AutoPlay(int32_t player_id) {
  OnEngine<void>("AutoPlay", [this, player_id] {
    // Written before the config is looked at, so the line shows that the report arrived even when
    // the player does not start by itself or has been stopped.
    ZLOG_OP(LS_INFO, "AutoPlay") << "mediaplayer AutoPlay, playerId[" << player_id << "]";
    auto it = configs_.find(player_id);
    // Play checks the player's state again, so a player that has left the playable states by now
    // is not started. Its result is visible only in the log.
    if (it != configs_.end() && it->second.auto_play) Play(player_id);
  });
}

void ZELKCoreMediaPlayerManagerImpl::CheckOrUpdateEncParam(int32_t player_id, int32_t width,
                                                           int32_t height) {
  OnEngine<void>("CheckOrUpdateEncParam", [this, player_id, width, height] {
    // Posted by a report: the player may have stopped since, and the camera
    // have its own settings back.
    if (configs_.find(player_id) == configs_.end()) {
      ZLOG_OP(LS_INFO, "CheckOrUpdateEncParam")
          << "mediaplayer CheckOrUpdateEncParam, playerId[" << player_id << "] stopped, ignored";
      return;
    }
    if (GetPlayerEncodeParam(player_id, nullptr)) {
      // The engine used the source's own values when the player started.
      ZLOG_OP(LS_INFO, "CheckOrUpdateEncParam")
          << "mediaplayer CheckOrUpdateEncParam, playerId[" << player_id
          << "] keeps its own encode values";
      return;
    }
    // Copies, because the bitrate function writes the capped size back: a 3840 x 2160 stream is
    // passed to the hook as 1920 x 1080 with 2000, a 320 x 240 one unchanged with 300.
    int32_t w = width;
    int32_t h = height;
    const int32_t bitrate = ComputePlayerEncodeBitrate(&w, &h);
    ZLOG_OP(LS_INFO, "CheckOrUpdateEncParam") << "mediaplayer CheckOrUpdateEncParam, playerId[" << player_id << "], bitrate["
                  << bitrate << "], width:" << w << ", height:" << h;
    if (hooks_) hooks_->UpdatePlayerEncParam(player_id, w, h, kDerivedPlayerFps, bitrate);
  });
}

}  // namespace zelk
