// Local and remote video: preview, sources, mutes, the mute image, encoder
// settings, custom messages, remote views and render callbacks.
#include <cstdint>
#include <optional>
#include <string>

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "zelkcore_impl.h"
#include "zelkcore_impl_location.h"
#include "zelkcore_video_params.h"

namespace zelk {
namespace {

constexpr uint32_t kApiLocal = rtc::kLogModuleApi | rtc::kLogModuleLocal;
constexpr uint32_t kApiRemote = rtc::kLogModuleApi | rtc::kLogModuleRemote;
// Shared limit of SendCustomCmdMsg and SendSEIMsg, and inclusive: 1024 bytes are accepted, 1025
// are refused.
constexpr int32_t kMaxMessageBytes = 1024;
constexpr int32_t kWarningAudiencePublish = 6001;
constexpr int32_t kMinCmdId = 1;
constexpr int32_t kMaxCmdId = 10;

// Building a std::string from a null pointer is undefined, so null becomes an empty string here.
// Callers then need a single empty() test to refuse both a null and an empty user id.
std::string Text(const char* text) { return text ? text : ""; }

// Render index of an interface stream type: the sub stream has its own,
// the small stream shares the big one's.
int32_t RenderIndex(int32_t stream_type) { return stream_type == kZELKCoreVideoStreamSub ? 1 : 0; }

// An image of width x height ARGB pixels, counted in 64 bits: 65536 x
// 16384 x 4 must not wrap to 0.
bool ImageSizeValid(int64_t width, int64_t height, int64_t length) {
  // The signs are tested before the product because two negative sides would multiply to a
  // positive length: -2 x -2 x 4 is 16. The length must match exactly, so a 640 x 360 image passes
  // with 921600 bytes and with no other count.
  return width > 0 && height > 0 && length == width * height * 4;
}

}  // namespace

// The local picture is filed under a fixed preview key while there is no room client and under the
// user id once there is one. The answer can therefore differ between two calls, which is why
// StopLocalPreview clears both keys.
std::string ZELKCoreImpl::LocalRenderKey() const {
  return RoomClient() ? join_config_.user_id : std::string(kPreviewRenderKey);
}

// Writes the two flags into the join configuration and nothing else: no room client is told, and
// the engine need not be initialized first.
int32_t ZELKCoreImpl::SetDefaultStreamRecvMode(bool auto_recv_audio, bool auto_recv_video) {
  // The body captures the arguments and locals by reference, here and in the other methods, so it
  // relies on Run being done with it before the method returns.
  return calls_->Run(ENGINE_HERE("SetDefaultStreamRecvMode"), 0, [&]() -> int32_t {
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal)
        << "call set autoRecvAudio: " << auto_recv_audio << ", autoRecvVideo: " << auto_recv_video;
    join_config_.auto_recv_audio = auto_recv_audio;
    join_config_.auto_recv_video = auto_recv_video;
    return 0;
  });
}

// Sends at once or not at all: without a room client the message is refused with false and is not
// kept for later.
bool ZELKCoreImpl::SendCustomCmdMsg(int32_t cmd_id, const char* data, int32_t length,
                                    bool /*reliable*/, bool /*ordered*/) {
  return calls_->Run(ENGINE_HERE("SendCustomCmdMsg"), false, [&]() -> bool {
    // A negative length would be read as a huge one.
    if (!data || length <= 0) {
      ZLOG(LS_WARNING) << "params is invalid";
      return false;
    }
    if (length > kMaxMessageBytes) {
      ZLOG(LS_WARNING) << "custom cmd data length more than " << kMaxMessageBytes;
      return false;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return false;
    }
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_ERROR) << "room no exist, client_id: " << join_config_.client_id;
      return false;
    }
    // An id outside the range is moved to the nearest end, not refused: 0 is sent as 1, 42 as 10,
    // and 7 stays 7.
    const int32_t id = std::min(std::max(cmd_id, kMinCmdId), kMaxCmdId);
    // The explicit length keeps zero bytes inside the message, where a plain C string conversion
    // would stop at the first one.
    return client->SendCustomCmdMsg(id, std::string(data, static_cast<size_t>(length)));
  });
}

// Follows the same checks as SendCustomCmdMsg, in the same order, and likewise queues nothing when
// there is no room client.
bool ZELKCoreImpl::SendSEIMsg(const char* data, int32_t length, int32_t repeat_count) {
  return calls_->Run(ENGINE_HERE("SendSEIMsg"), false, [&]() -> bool {
    if (!data || length <= 0) {
      ZLOG(LS_WARNING) << "params is invalid";
      return false;
    }
    if (length > kMaxMessageBytes) {
      ZLOG(LS_WARNING) << "sei data length more than " << kMaxMessageBytes;
      return false;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return false;
    }
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_ERROR) << "room no exist, client_id: " << join_config_.client_id;
      return false;
    }
    // A negative repeat count is raised to 0; larger counts go through unchanged.
    return client->SendSEIMsg(data, length, std::max(repeat_count, 0));
  });
}

// Starts the local picture on stream 0, either straight through the room client or, before a room
// exists, by wiring source and render together and leaving a pending entry. Returns 0 on success,
// -1 when not initialized, -2 when there is no source, and -3 when a preview already runs outside
// a room.
int32_t ZELKCoreImpl::StartLocalPreview(webrtc::VideoTrackSourceInterface* given,
                                        ZELKCoreVideoSink* view) {
  return calls_->Run(ENGINE_HERE("StartLocalPreview"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source(given);
    // With custom capture enabled for stream 0, its source replaces the one the caller gave. The
    // null test comes after this step, so a caller may pass null in that mode.
    if (custom_video_capture_enabled_[0]) {
      custom_video_capture_mgr_->AddCustomVideoCapture(0);
      source = custom_video_capture_mgr_->GetCustomVideoCapture(0);
    }
    if (!source) {
      ZLOG(LS_WARNING) << "create video capture failed";
      return -2;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal) << "call start local preview";
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    const std::string key = LocalRenderKey();
    // A media player preview and this preview exclude each other. The player is stopped and its
    // state reset before the new render is added, so that the cleanup cannot hit the render
    // created below.
    if (already_player_preview_) {
      if (auto manager = MediaPlayerManager()) manager->Stop(player_preview_id_);
      OnlyStopLocalPreview();
      already_player_preview_ = false;
      player_preview_id_ = -1;
    }
    // Added before the branches because each path that starts or updates a stream hands this
    // pointer on. It is a plain pointer obtained from the render manager, so whoever stores it
    // must let go before RemoveRender is called for the same key.
    ZcoreVideoRender* render = render_mgr_->AddRender(key, 0, 0, view, true);
    // A repeated start inside a room becomes an update: the running stream gets the current
    // encoder settings, the new source and the new sink, and is not started again.
    if (already_local_preview_) {
      if (!client) {
        ZLOG(LS_WARNING) << "already local preview started";
        return -3;
      }
      client->SetVideoEncoderParam(0, false, ToVideoEncParam(video_enc_param_));
      client->UpdateVideoSource(0, source);
      client->AddVideoSink(0, render);
      return 0;
    }
    // Set for both the room path and the pending path, since StopLocalPreview does nothing while
    // this flag is false.
    already_local_preview_ = true;
    if (client) {
      // Given to the client ahead of the start, so the stream does not begin without the stored
      // settings.
      client->SetVideoEncoderParam(0, false, ToVideoEncParam(video_enc_param_));
      client->StartLocalStream(0, false, source, render);
      return 0;
    }
    ZLOG(LS_INFO) << "start local preview before enter room, need pending";
    // With no client to carry the frames, the source is connected directly to the render, which
    // lets the user see the preview before entering a room.
    render_mgr_->AttachSource(key, 0, source);
    // The entry holds a counted reference to the source, so the source outlives this call even if
    // the caller releases it. UpdateVideoSourceInternal swaps the source in this entry and
    // DropPendingPreview removes it.
    pending_.preview = PendingPreview{source, render};
    return 0;
  });
}

// Checks the arguments and translates the interface stream type; the choice between room client
// and pending preview is made in UpdateVideoSourceInternal. That method returns nothing, so 0
// means that the checks passed.
int32_t ZELKCoreImpl::UpdateVideoSource(int32_t stream_type,
                                        webrtc::VideoTrackSourceInterface* source) {
  return calls_->Run(ENGINE_HERE("UpdateVideoSource"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    if (!source) {
      ZLOG(LS_WARNING) << "video capture is nullptr";
      return -2;
    }
    UpdateVideoSourceInternal(API::ToMrlStreamType(stream_type), source);
    return 0;
  });
}

// Expects a stream type already translated by ToMrlStreamType. With a room client the source goes
// straight to it; otherwise the pending preview is the one thing that can be updated.
void ZELKCoreImpl::UpdateVideoSourceInternal(
    int32_t internal_type, rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source) {
  if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
    client->UpdateVideoSource(internal_type, source);
    return;
  }
  // Just stream 0 has a pending preview, so a source for another stream has nowhere to wait and is
  // dropped with a warning.
  if (internal_type != 0) {
    ZLOG(LS_WARNING) << "client is nullptr";
    return;
  }
  if (!pending_.preview) return;
  // The render is moved to the new source first, because the assignment below drops the reference
  // to the old one and could destroy it while still attached. The preview key is right here since
  // no room client exists on this path.
  if (pending_.preview->sink) render_mgr_->AttachSource(kPreviewRenderKey, 0, source);
  pending_.preview->source = source;
}

// Undoes StartLocalPreview whichever path it took. Users of the render are released first and the
// renders removed last; a second call ends at the flag test with a warning.
void ZELKCoreImpl::StopLocalPreview() {
  calls_->Run(ENGINE_HERE("StopLocalPreview"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (!already_local_preview_) {
      ZLOG(LS_WARNING) << "already local preview stoped";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal) << "call stop local preview";
    already_local_preview_ = false;
    // The pending entry stores a plain pointer to the render, so it has to go before the renders
    // are removed.
    DropPendingPreview();
    // The client received the render as its sink, so its stream is stopped while that render still
    // exists.
    if (rtc::scoped_refptr<MrlClient> client = RoomClient()) client->StopLocalStream(0);
    // The preview may have begun before the room, under the preview key, or inside it, under the
    // user id. Removing both covers a preview that was started in one state and stopped in the
    // other.
    render_mgr_->RemoveRender(join_config_.user_id, 0);
    render_mgr_->RemoveRender(kPreviewRenderKey, 0);
  });
}

// Does nothing when no preview is pending.
void ZELKCoreImpl::DropPendingPreview() {
  if (!pending_.preview) return;
  // The render is unwired from its source before either can go.
  if (pending_.preview->sink && pending_.preview->source) {
    render_mgr_->DetachSource(kPreviewRenderKey, 0);
  }
  // Also releases the reference held on the source.
  pending_.preview.reset();
}

// Needs a room client, as a mute is not kept for later. Returns -1 when not initialized, -2 when
// an audience member tries to unmute, and -3 without a client.
int32_t ZELKCoreImpl::MuteLocalVideo(int32_t stream_type, bool mute) {
  return calls_->Run(ENGINE_HERE("MuteLocalVideo"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal)
        << "call mute local video, type: " << stream_type << ", mute: " << (mute ? 1 : 0);
    // Unmuting counts as publishing, which the audience role may not do, while muting stays
    // allowed. The test precedes the client lookup, so an audience member gets the warning and -2
    // even outside a room.
    if (join_config_.role == MrlJoinConfig::kRoleAudience && !mute) {
      NotifyWarning(kWarningAudiencePublish, "ignore publish for audience role");
      return -2;
    }
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return -3;
    }
    // A screen shared on a stream is never created by a mute.
    const bool existing_only = stream_type == kZELKCoreVideoStreamSub ||
                               (stream_type == kZELKCoreVideoStreamBig && already_screen_capture_ &&
                                screen_capture_stream_type_ == 0);
    // For the big stream the last argument is true while a screen is shared on stream 0 and false
    // while it is shared on stream 1. It is true for the sub stream in either case and false for
    // the small one.
    client->MuteLocalVideo(API::ToMrlStreamType(stream_type), mute, existing_only);
    return 0;
  });
}

// A null image is a legal argument: it skips both image checks and is passed to the preprocessor.
// An image that is given must have data and a length that fits its size. No room client is needed.
void ZELKCoreImpl::SetVideoMuteImage(const ZELKCoreImageBuffer* image, int32_t fps) {
  calls_->Run(ENGINE_HERE("SetVideoMuteImage"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (image && !image->data) {
      ZLOG(LS_WARNING) << "image buffer is nullptr";
      return;
    }
    if (image && !ImageSizeValid(image->width, image->height, image->length)) {
      ZLOG(LS_WARNING) << "image size is invalid, width: " << image->width
                       << ", height: " << image->height << ", length: " << image->length;
      return;
    }
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal)
        << "call set video mute image, fps: " << fps;
    preprocessor_.SetMuteImage(image, fps);
  });
}

// Null settings become an empty optional, and that too is stored and passed on, replacing earlier
// settings.
void ZELKCoreImpl::SetVideoEncoderParam(const ZELKCoreVideoEncParam* params) {
  const std::optional<ZELKCoreVideoEncParam> copy =
      params ? std::optional<ZELKCoreVideoEncParam>(*params) : std::nullopt;
  calls_->Run(ENGINE_HERE("SetVideoEncoderParam"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    // Kept even inside a room, because StartLocalPreview applies this copy again each time it
    // starts or updates the stream.
    video_enc_param_ = copy;
    if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
      client->SetVideoEncoderParam(0, false, ToVideoEncParam(copy));
    } else {
      pending_.video_enc_param = copy;
    }
  });
}

// Unlike SetVideoEncoderParam, this leaves no pending entry without a room client; the settings
// still remain in sub_stream_enc_param_, which is written before the client is looked up.
void ZELKCoreImpl::SetSubStreamEncoderParam(const ZELKCoreVideoEncParam* params) {
  const std::optional<ZELKCoreVideoEncParam> copy =
      params ? std::optional<ZELKCoreVideoEncParam>(*params) : std::nullopt;
  calls_->Run(ENGINE_HERE("SetSubStreamEncoderParam"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    sub_stream_enc_param_ = copy;
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_ERROR) << "client not found";
      return;
    }
    // The settings follow the shared screen: a screen on stream 0 sends them to stream 0. With no
    // screen shared they go to stream 1.
    const int32_t stream = already_screen_capture_ ? screen_capture_stream_type_ : 1;
    client->SetVideoEncoderParam(stream, true, ToVideoEncParam(copy));
  });
}

// The operations that pass their setting to the room client only; `body`
// runs with the client.
#define FORWARD_TO_ROOM_CLIENT(name, body)               \
  calls_->Run(ENGINE_HERE(name), [&] {                   \
    if (!initialized_.load()) {                          \
      ZLOG(LS_ERROR) << "ZELKCore not init";             \
      return;                                            \
    }                                                    \
    rtc::scoped_refptr<MrlClient> client = RoomClient(); \
    if (!client) {                                       \
      ZLOG(LS_WARNING) << "client is nullptr";           \
      return;                                            \
    }                                                    \
    body;                                                \
  })

void ZELKCoreImpl::SetNetworkQosParam(const ZELKCoreNetworkQosParam* params) {
  // Null selects the default-constructed settings, so the client is called either way.
  const ZELKCoreNetworkQosParam copy = params ? *params : ZELKCoreNetworkQosParam();
  // A comma in the macro's body argument must sit inside parentheses, as it does here within the
  // call. Braces alone would not stop the preprocessor from splitting the argument.
  FORWARD_TO_ROOM_CLIENT("SetNetworkQosParam",
                         client->SetNetworkQosParam({copy.preference, copy.streamType}));
}
void ZELKCoreImpl::SetVideoEncoderRotation(int32_t rotation) {
  FORWARD_TO_ROOM_CLIENT("SetVideoEncoderRotation", client->SetVideoEncoderRotation(rotation));
}
void ZELKCoreImpl::SetVideoEncoderMirror(bool mirror) {
  FORWARD_TO_ROOM_CLIENT("SetVideoEncoderMirror", client->SetVideoEncoderMirror(mirror ? 1 : 0));
}
void ZELKCoreImpl::EnableSmallVideoStream(bool enable, const ZELKCoreVideoEncParam* params) {
  const std::optional<ZELKCoreVideoEncParam> copy =
      params ? std::optional<ZELKCoreVideoEncParam>(*params) : std::nullopt;
  // The second client argument is false in one case, a screen shared on a stream other than 1.
  // With no screen, or with the screen on stream 1, it is true. Missing settings are replaced by a
  // default VideoEncParam.
  FORWARD_TO_ROOM_CLIENT("EnableSmallVideoStream",
                         client->EnableSmallVideoStream(
                             enable, screen_capture_stream_type_ == 1 || !already_screen_capture_,
                             ToVideoEncParam(copy).value_or(VideoEncParam())));
}
void ZELKCoreImpl::SetVideoSvcEnable(bool enable, int32_t stream_type) {
  FORWARD_TO_ROOM_CLIENT("SetVideoSvcEnable",
                         client->SetUserVideoSvcEnable(enable, API::ToMrlStreamType(stream_type)));
}
#undef FORWARD_TO_ROOM_CLIENT

// Changes the join configuration and does not inform a room client that already exists.
void ZELKCoreImpl::SetVideoFallbackEnable(bool enable) {
  calls_->Run(ENGINE_HERE("SetVideoFallbackEnable"),
              [&] { join_config_.video_adaption_control = enable ? 1 : 0; });
}

// Needs a room client, since a remote view is not kept for later. Returns -1 for an empty user id,
// -2 when not initialized and -3 without a client.
int32_t ZELKCoreImpl::StartRemoteView(const char* user_id, int32_t stream_type,
                                      ZELKCoreVideoSink* view) {
  const std::string user = Text(user_id);
  return calls_->Run(ENGINE_HERE("StartRemoteView"), -2, [&]() -> int32_t {
    if (user.empty()) {
      ZLOG(LS_INFO) << "userId is invalid";
      return -1;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -2;
    }
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return -3;
    }
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal)
        << "call start remote view, userid: " << user << ", type: " << stream_type;
    // Big and small streams share index 0, so one user has at most two render slots here: that one
    // and index 1 for the sub stream.
    ZcoreVideoRender* render =
        render_mgr_->AddRender(user, RenderIndex(stream_type), stream_type, view, false);
    // The small stream asks for 0, the big and the sub stream for 1, matching the values
    // SetRemoteVideoStreamType sends for small and big.
    const int32_t profile = stream_type == kZELKCoreVideoStreamSmall ? 0 : 1;
    client->StartRemoteView(user, API::ToMrlStreamType(stream_type), profile, render);
    return 0;
  });
}

void ZELKCoreImpl::StopRemoteView(const char* user_id, int32_t stream_type) {
  const std::string user = Text(user_id);
  calls_->Run(ENGINE_HERE("StopRemoteView"), [&] {
    if (user.empty()) {
      ZLOG(LS_INFO) << "userId is invalid";
      return;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiRemote, rtc::kLogTypeKernal)
        << "call stop remote view, userid: " << user << ", type: " << stream_type;
    // The client lets go of the view before its render is removed, because StartRemoteView gave it
    // that render.
    client->StopRemoteView(user, API::ToMrlStreamType(stream_type));
    // The shared index means that a view started as small and stopped as big still finds its
    // render.
    render_mgr_->RemoveRender(user, RenderIndex(stream_type));
  });
}

void ZELKCoreImpl::StopAllRemoteView() {
  calls_->Run(ENGINE_HERE("StopAllRemoteView"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return;
    }
    // Same order as in StopRemoteView: the client first, then the renders it was using.
    client->StopAllRemoteView();
    render_mgr_->RemoveAllRemoteRenders();
  });
}

// Works before a room exists as well: the wish is then stored per user and stream, and 0 is
// returned as it is inside a room.
int32_t ZELKCoreImpl::MuteRemoteVideoStream(const char* user_id, int32_t stream_type, bool mute) {
  const std::string user = Text(user_id);
  return calls_->Run(ENGINE_HERE("MuteRemoteVideoStream"), -2, [&]() -> int32_t {
    if (user.empty()) {
      ZLOG(LS_INFO) << "userId is invalid";
      return -1;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -2;
    }
    ZLOG_REPORT(LS_INFO, kApiRemote, rtc::kLogTypeKernal)
        << "call mute remote video, userid: " << user << ", type: " << stream_type
        << ", mute: " << mute;
    const int32_t internal_type = API::ToMrlStreamType(stream_type);
    if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
      client->MuteRemoteVideoStream(user, internal_type, mute);
    } else {
      // The key uses the translated stream type, and a repeated call overwrites its entry: mute
      // followed by unmute leaves one entry, set to false.
      pending_.remote_video_mutes[MakeUserStreamKey(user, internal_type)] = mute;
    }
    return 0;
  });
}

int32_t ZELKCoreImpl::MuteAllRemoteVideoStreams(bool mute) {
  return calls_->Run(ENGINE_HERE("MuteAllRemoteVideoStreams"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    ZLOG_REPORT(LS_INFO, kApiRemote, rtc::kLogTypeKernal)
        << "call mute all remote video, mute: " << mute;
    // A call for all streams overrules the earlier single ones, so their stored entries are
    // dropped; otherwise a user muted before would stay muted after "unmute all". Single mutes
    // made later are stored anew and so remain as exceptions.
    pending_.remote_video_mutes.clear();
    if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
      client->MuteAllRemoteVideoStreams(mute);
    } else {
      pending_.mute_all_remote_video = mute;
    }
    return 0;
  });
}

void ZELKCoreImpl::SetRemoteVideoStreamType(const char* user_id, int32_t stream_type) {
  const std::string user = Text(user_id);
  calls_->Run(ENGINE_HERE("SetRemoteVideoStreamType"), [&] {
    if (user.empty()) {
      ZLOG(LS_WARNING) << "userId is invalid";
      return;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiRemote, rtc::kLogTypeKernal)
        << "call SetRemoteVideoStreamType, userId: " << user << ", type: " << stream_type;
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return;
    }
    // The choice is between the big and the small picture of one stream, so the sub stream is
    // refused along with unknown values.
    if (stream_type != kZELKCoreVideoStreamBig && stream_type != kZELKCoreVideoStreamSmall) {
      ZLOG(LS_WARNING) << "stream type invalid";
      return;
    }
    client->SetRemoteVideoStreamType(user, stream_type == kZELKCoreVideoStreamBig ? 1 : 0);
  });
}

// A callback needs a non-zero pixel format and buffer type, or the call fails with -1. A null
// callback is accepted with zeros, so the callback can be cleared without naming a format. Not
// being initialized gives -2.
int32_t ZELKCoreImpl::SetLocalVideoRenderCallback(int32_t pixel_format, int32_t buffer_type,
                                                  ZELKCoreVideoRenderCallback* callback) {
  return calls_->Run(ENGINE_HERE("SetLocalVideoRenderCallback"), -2, [&]() -> int32_t {
    if (callback && (pixel_format == 0 || buffer_type == 0)) {
      ZLOG(LS_ERROR) << "ZELKCore SetLocalVideoRenderCallback failed, pixelFormat or bufferType "
                        "is unknown";
      return -1;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -2;
    }
    const bool keep = pixel_format != 0 && buffer_type != 0;
    render_mgr_->SetRenderCallback(join_config_.user_id, {pixel_format, keep ? callback : nullptr});
    return 0;
  });
}

// Same rules as the local variant with one more check in front, which shifts the codes: -1 is an
// empty user id, -2 an unknown format or buffer type, -3 not initialized. The callback goes to the
// render manager, so it can be set before there is a room client.
int32_t ZELKCoreImpl::SetRemoteVideoRenderCallback(const char* user_id, int32_t pixel_format,
                                                   int32_t buffer_type,
                                                   ZELKCoreVideoRenderCallback* callback) {
  const std::string user = Text(user_id);
  return calls_->Run(ENGINE_HERE("SetRemoteVideoRenderCallback"), -3, [&]() -> int32_t {
    if (user.empty()) {
      ZLOG(LS_INFO) << "userId is invalid";
      return -1;
    }
    if (callback && (pixel_format == 0 || buffer_type == 0)) {
      ZLOG(LS_ERROR) << "ZELKCore SetLocalVideoRenderCallback failed, pixelFormat or bufferType "
                        "is unknown";
      return -2;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -3;
    }
    const bool keep = pixel_format != 0 && buffer_type != 0;
    render_mgr_->SetRenderCallback(user, {pixel_format, keep ? callback : nullptr});
    return 0;
  });
}

}  // namespace zelk
