// The media-player hooks (a publishing player takes the camera's place) and
// the two manager getters.
#include <string>

#include "rtc_base/logging.h"
#include "zelkcore_impl.h"
#include "zelkcore_impl_location.h"
#include "zelkcore_video_params.h"

namespace zelk {
namespace {

// Tags the log lines that report a start or stop of the local picture with both modules.
constexpr uint32_t kApiLocal = rtc::kLogModuleApi | rtc::kLogModuleLocal;

}  // namespace

// Hands out a counted reference taken under the lock, so the manager stays alive for the caller
// even if the engine lets go of it meanwhile. The engine's own code uses this one, not the raw
// pointer of GetAudioEffectManager.
rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> ZELKCoreImpl::AudioEffectManager() {
  std::lock_guard<std::mutex> lock(managers_mu_);
  return audio_effect_manager_;
}

rtc::scoped_refptr<ZELKCoreMediaPlayerManagerImpl> ZELKCoreImpl::MediaPlayerManager() {
  std::lock_guard<std::mutex> lock(managers_mu_);
  return media_player_manager_;
}

// No thread hop: what is handed out is the manager of the moment, null
// outside Initialize and UnInitialize. Once released, a manager answers as
// without its module or effecter (the engine closes it first).
ZELKCoreAudioEffectManager* ZELKCoreImpl::GetAudioEffectManager() {
  std::lock_guard<std::mutex> lock(managers_mu_);
  return audio_effect_manager_.get();
}

ZELKCoreMediaPlayerManager* ZELKCoreImpl::GetMediaPlayerManager() {
  std::lock_guard<std::mutex> lock(managers_mu_);
  return media_player_manager_.get();
}

// Takes the camera's render away but neither stops the stream nor clears already_local_preview_:
// StartMediaPlayer goes on to put the player's source into that same stream.
void ZELKCoreImpl::OnlyStopLocalPreview() {
  if (!initialized_.load()) {
    ZLOG(LS_ERROR) << "ZELKCore not init";
    return;
  }
  if (!already_local_preview_) {
    ZLOG(LS_WARNING) << "already local preview stoped";
    return;
  }
  ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal)
      << "mediaplayer Replace camera, stop local preview";
  if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
    // A preview begun before the room published its render under the
    // preview's key: both keys' renders leave the stream before they go.
    for (const std::string& key : {join_config_.user_id, std::string(kPreviewRenderKey)}) {
      if (ZcoreVideoRender* render = render_mgr_->GetRender(key, 0)) client->RemoveSink(0, render);
    }
    ZLOG(LS_INFO) << "mediaplayercore already_local_preview Remove Render Sink and only Stop "
                     "LocalPreview";
  }
  // A pending preview has its source wired to the render, so it is dropped before the renders are
  // removed; otherwise a frame could reach a render that is gone.
  DropPendingPreview();
  render_mgr_->RemoveRender(join_config_.user_id, 0);
  render_mgr_->RemoveRender(kPreviewRenderKey, 0);
}

int32_t ZELKCoreImpl::StartMediaPlayer(int32_t player_id) {
  return calls_->Run(ENGINE_HERE("StartMediaPlayer"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    // A second start changes nothing and still returns 0, even when it names another player; that
    // player has to wait for StopMediaPlayer.
    if (already_player_preview_) {
      ZLOG(LS_ERROR) << "mediaplayercore already_player_preview_ return";
      return 0;
    }
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    // Remembered here because the flag is set further down in the other case, and the choice
    // between swapping the source and starting a stream depends on the state before this call.
    const bool was_previewing = already_local_preview_;
    // Refused before anything changes: the camera's pending preview stays
    // and is published when the room is entered.
    if (was_previewing && !client) {
      ZLOG(LS_WARNING) << "mediaplayercore already local preview started";
      return -3;
    }
    player_video_capture_ = MediaPlayerVideoCapture::Create();
    if (!player_video_capture_) {
      ZLOG(LS_WARNING) << "mediaplayercore create video capture failed";
      return -2;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal)
        << "mediaplayercore StartMediaPlayer, playerId: " << player_id;
    rtc::scoped_refptr<ZELKCoreMediaPlayerManagerImpl> manager = MediaPlayerManager();
    if (!manager) {
      ZLOG(LS_WARNING) << "mediaplayercore media_player_manager_ is nullptr";
      return -1;
    }
    // From here the player's pictures go to the capture's scaling sink, and the capture serves as
    // the video source in the camera's place.
    manager->SetVideoCaptureCallback(player_id, player_video_capture_->scaling_sink());
    const std::string key = LocalRenderKey();
    // The camera's render must go before AddRender: both can have the same key, and removing
    // afterwards would take the player's new render with it.
    if (was_previewing) OnlyStopLocalPreview();
    ZcoreVideoRender* render =
        render_mgr_->AddRender(key, 0, 0, manager->GetVideoView(player_id), true);
    // Stays empty when the player gives no encode parameters; ToVideoEncParam is then handed the
    // empty optional, and the capture keeps its own size.
    std::optional<ZELKCoreVideoEncParam> params;
    MediaPlayerEncodeParam encode;
    if (manager->GetPlayerEncodeParam(player_id, &encode)) {
      params = ZELKCoreVideoEncParam{0, encode.bitrate, encode.width, encode.height, encode.fps, 0};
      // The source sends at its own size: the encoder's alone would leave
      // it at its default.
      player_video_capture_->SetVideoResolution(encode.width, encode.height, encode.fps);
    }
    already_player_preview_ = true;
    player_preview_id_ = player_id;
    rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> capture(player_video_capture_.get());
    // With the camera already streaming, only the source and the sink of stream 0 are exchanged
    // and the stream goes on. client cannot be null here, as that case was refused with -3 above.
    if (was_previewing) {
      ZLOG(LS_INFO) << "mediaplayercore already_local_preview UpdateVideoSource";
      client->SetVideoEncoderParam(0, false, ToVideoEncParam(params));
      client->UpdateVideoSource(0, capture);
      client->AddVideoSink(0, render);
    } else {
      already_local_preview_ = true;
      if (client) {
        ZLOG(LS_INFO) << "mediaplayercore client StartLocalStream";
        client->SetVideoEncoderParam(0, false, ToVideoEncParam(params));
        client->StartLocalStream(0, false, capture, render);
      } else {
        ZLOG(LS_INFO) << "mediaplayercore start local preview before enter room, need pending";
        // With no client to carry the frames, the engine wires the source to the render itself, so
        // the picture shows before a room is entered. The pending record holds both, for
        // DropPendingPreview to undo.
        render_mgr_->AttachSource(key, 0, capture);
        pending_.preview = PendingPreview{capture, render};
      }
    }
    if (client && !client->GetLocalAudioEnabled()) {
      // The stream carries the player's audio; the microphone stays out of
      // the player's mix.
      client->MuteLocalAudio(false);
      manager->MuteLocalMicAudio(true);
    }
    ZLOG(LS_INFO) << "mediaplayercore StartMediaPlayer done";
    return 0;
  });
}

// Ends the local stream altogether: the camera that the player replaced is not brought back, and
// both preview flags are cleared. player_id is only logged, so whichever player is publishing is
// stopped.
int32_t ZELKCoreImpl::StopMediaPlayer(int32_t player_id) {
  return calls_->Run(ENGINE_HERE("StopMediaPlayer"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "mediaplayercore ZELKCore not init";
      return -1;
    }
    if (!already_local_preview_ || !already_player_preview_) {
      ZLOG(LS_WARNING) << "mediaplayercore already local preview stoped";
      return 0;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal)
        << "mediaplayercore StopMediaPlayer, playerId: " << player_id;
    if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
      ZLOG(LS_INFO) << "mediaplayercore client StopLocalStream";
      client->StopLocalStream(0);
      // With local_audio_enabled_ at 0, the audio steps of StartMediaPlayer are undone: the stream
      // is muted again and the microphone is let back into the player's mix. Otherwise the audio
      // is left as it is.
      if (local_audio_enabled_ == 0) {
        client->MuteLocalAudio(true);
        if (auto manager = MediaPlayerManager()) manager->MuteLocalMicAudio(false);
      }
    }
    // The same order as in OnlyStopLocalPreview: the source is unwired first, then the renders go
    // under both keys. The capture is released only after that.
    DropPendingPreview();
    render_mgr_->RemoveRender(join_config_.user_id, 0);
    render_mgr_->RemoveRender(kPreviewRenderKey, 0);
    player_video_capture_ = nullptr;
    already_local_preview_ = false;
    already_player_preview_ = false;
    player_preview_id_ = -1;
    ZLOG(LS_INFO) << "mediaplayercore StopMediaPlayer done";
    return 0;
  });
}

// The player publishes in the camera's place on the big stream, so muting it is muting that
// stream, whichever id is given.
int32_t ZELKCoreImpl::PlayerMuteLocalVideo(int32_t /*player_id*/, bool mute) {
  return MuteLocalVideo(kZELKCoreVideoStreamBig, mute);
}

void ZELKCoreImpl::UpdatePlayerEncParam(int32_t /*player_id*/, int32_t width, int32_t height,
                                        int32_t fps, int32_t bitrate) {
  calls_->Run(ENGINE_HERE("UpdatePlayerEncParam"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    // The source and the encoder are told the same size, as at the start: the source sends at its
    // own resolution whatever the encoder is set to. Outside a room only the source is changed,
    // and the encoder values are not kept for later.
    if (player_video_capture_) player_video_capture_->SetVideoResolution(width, height, fps);
    if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
      client->SetVideoEncoderParam(
          0, false, ToVideoEncParam(ZELKCoreVideoEncParam{0, bitrate, width, height, fps, 0}));
    }
  });
}

}  // namespace zelk
