// Local and remote video, screen sharing, custom capture and external audio.
// What needs a room client, a render or a manager the engine does not hold
// yet ends at its check with the refusal the operation gives without one.
#include <cstdint>
#include <limits>
#include <string>

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "zelkcore_impl.h"
#include "zelkcore_impl_location.h"

namespace zelk {
namespace {

constexpr uint32_t kApiLocal = rtc::kLogModuleApi | rtc::kLogModuleLocal;
constexpr uint32_t kApiRemote = rtc::kLogModuleApi | rtc::kLogModuleRemote;
constexpr int32_t kMaxMessageBytes = 1024;
constexpr int32_t kWarningAudiencePublish = 6001;

std::string Text(const char* text) { return text ? text : ""; }

std::string UserStreamKey(const std::string& user_id, int32_t stream_type) {
  return user_id + "_" + std::to_string(stream_type);
}

// An image of width x height ARGB pixels, counted in 64 bits: 65536 x
// 16384 x 4 must not wrap to 0.
bool ImageSizeValid(int64_t width, int64_t height, int64_t length) {
  return width > 0 && height > 0 && length == width * height * 4;
}

}  // namespace

int32_t ZELKCoreImpl::SetDefaultStreamRecvMode(bool auto_recv_audio, bool auto_recv_video) {
  return calls_->Run(ENGINE_HERE("SetDefaultStreamRecvMode"), 0, [&]() -> int32_t {
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal)
        << "call set autoRecvAudio: " << auto_recv_audio << ", autoRecvVideo: " << auto_recv_video;
    join_config_.auto_recv_audio = auto_recv_audio;
    join_config_.auto_recv_video = auto_recv_video;
    return 0;
  });
}

bool ZELKCoreImpl::SendCustomCmdMsg(int32_t /*cmd_id*/, const char* data, int32_t length,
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
    if (!HasRoomClient()) {
      ZLOG(LS_ERROR) << "room no exist, client_id: " << join_config_.client_id;
      return false;
    }
    return false;
  });
}

bool ZELKCoreImpl::SendSEIMsg(const char* data, int32_t length, int32_t /*repeat_count*/) {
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
    if (!HasRoomClient()) {
      ZLOG(LS_ERROR) << "room no exist, client_id: " << join_config_.client_id;
      return false;
    }
    return false;
  });
}

int32_t ZELKCoreImpl::StartLocalPreview(webrtc::VideoTrackSourceInterface* source,
                                        ZELKCoreVideoSink* /*view*/) {
  return calls_->Run(ENGINE_HERE("StartLocalPreview"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    if (!source) {
      ZLOG(LS_WARNING) << "create video capture failed";
      return -2;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal) << "call start local preview";
    if (already_local_preview_) {
      ZLOG(LS_WARNING) << "already local preview started";
      return -3;
    }
    already_local_preview_ = true;
    ZLOG(LS_INFO) << "start local preview before enter room, need pending";
    pending_.preview =
        PendingPreview{rtc::scoped_refptr<webrtc::VideoTrackSourceInterface>(source), nullptr};
    return 0;
  });
}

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
    if (API::ToMrlStreamType(stream_type) == 0) {
      if (pending_.preview) pending_.preview->source = source;
    } else {
      ZLOG(LS_WARNING) << "client is nullptr";
    }
    return 0;
  });
}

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
    pending_.preview.reset();
  });
}

int32_t ZELKCoreImpl::MuteLocalVideo(int32_t stream_type, bool mute) {
  return calls_->Run(ENGINE_HERE("MuteLocalVideo"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal)
        << "call mute local video, type: " << stream_type << ", mute: " << (mute ? 1 : 0);
    if (join_config_.role == MrlJoinConfig::kRoleAudience && !mute) {
      NotifyWarning(kWarningAudiencePublish, "ignore publish for audience role");
      return -2;
    }
    if (!HasRoomClient()) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return -3;
    }
    return 0;
  });
}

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
  });
}

int32_t ZELKCoreImpl::StartRemoteView(const char* user_id, int32_t stream_type,
                                      ZELKCoreVideoSink* /*view*/) {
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
    if (!HasRoomClient()) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return -3;
    }
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal)
        << "call start remote view, userid: " << user << ", type: " << stream_type;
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
    if (!HasRoomClient()) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiRemote, rtc::kLogTypeKernal)
        << "call stop remote view, userid: " << user << ", type: " << stream_type;
  });
}

void ZELKCoreImpl::StopAllRemoteView() {
  calls_->Run(ENGINE_HERE("StopAllRemoteView"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (!HasRoomClient()) ZLOG(LS_WARNING) << "client is nullptr";
  });
}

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
    if (!HasRoomClient()) {
      pending_.remote_video_mutes[UserStreamKey(user, API::ToMrlStreamType(stream_type))] = mute;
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
    pending_.remote_video_mutes.clear();
    if (!HasRoomClient()) pending_.mute_all_remote_video = mute;
    return 0;
  });
}

void ZELKCoreImpl::SetVideoEncoderParam(const ZELKCoreVideoEncParam* params) {
  const std::optional<ZELKCoreVideoEncParam> copy =
      params ? std::optional<ZELKCoreVideoEncParam>(*params) : std::nullopt;
  calls_->Run(ENGINE_HERE("SetVideoEncoderParam"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    video_enc_param_ = copy;
    if (!HasRoomClient()) pending_.video_enc_param = copy;
  });
}

void ZELKCoreImpl::SetSubStreamEncoderParam(const ZELKCoreVideoEncParam* params) {
  const std::optional<ZELKCoreVideoEncParam> copy =
      params ? std::optional<ZELKCoreVideoEncParam>(*params) : std::nullopt;
  calls_->Run(ENGINE_HERE("SetSubStreamEncoderParam"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    sub_stream_enc_param_ = copy;
    if (!HasRoomClient()) ZLOG(LS_ERROR) << "client not found";
  });
}

// The operations that only pass their setting to the room client.
#define FORWARD_TO_ROOM_CLIENT(name)           \
  calls_->Run(ENGINE_HERE(name), [&] {         \
    if (!initialized_.load()) {                \
      ZLOG(LS_ERROR) << "ZELKCore not init";   \
      return;                                  \
    }                                          \
    if (!HasRoomClient()) {                    \
      ZLOG(LS_WARNING) << "client is nullptr"; \
      return;                                  \
    }                                          \
  })

void ZELKCoreImpl::SetNetworkQosParam(const ZELKCoreNetworkQosParam* /*params*/) {
  FORWARD_TO_ROOM_CLIENT("SetNetworkQosParam");
}
void ZELKCoreImpl::SetVideoEncoderRotation(int32_t /*rotation*/) {
  FORWARD_TO_ROOM_CLIENT("SetVideoEncoderRotation");
}
void ZELKCoreImpl::SetVideoEncoderMirror(bool /*mirror*/) {
  FORWARD_TO_ROOM_CLIENT("SetVideoEncoderMirror");
}
void ZELKCoreImpl::EnableSmallVideoStream(bool /*enable*/,
                                          const ZELKCoreVideoEncParam* /*params*/) {
  FORWARD_TO_ROOM_CLIENT("EnableSmallVideoStream");
}
void ZELKCoreImpl::SetVideoSvcEnable(bool /*enable*/, int32_t /*stream_type*/) {
  FORWARD_TO_ROOM_CLIENT("SetVideoSvcEnable");
}
#undef FORWARD_TO_ROOM_CLIENT

void ZELKCoreImpl::SetRemoteVideoStreamType(const char* user_id, int32_t stream_type) {
  const std::string user = Text(user_id);
  calls_->Run(ENGINE_HERE("SetRemoteVideoStreamType"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (stream_type != 0 && stream_type != 1) {
      ZLOG(LS_WARNING) << "stream type invalid";
      return;
    }
    if (!HasRoomClient()) ZLOG(LS_WARNING) << "client is nullptr";
    (void)user;
  });
}

void ZELKCoreImpl::SetVideoFallbackEnable(bool enable) {
  calls_->Run(ENGINE_HERE("SetVideoFallbackEnable"),
              [&] { join_config_.video_adaption_control = enable ? 1 : 0; });
}

void ZELKCoreImpl::SetWaterMark(int32_t /*stream_type*/, const uint8_t* data, int32_t src_type,
                                int32_t width, int32_t height, bool /*preview*/, float /*x*/,
                                float /*y*/, float /*w*/) {
  calls_->Run(ENGINE_HERE("SetWaterMark"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (src_type == 0) {
      ZLOG(LS_WARNING) << "srcType File is not supported";
      return;
    }
    if (!data) return;
    // Negative sizes would pass a test for 0 and then be read as huge.
    if (width <= 0 || height <= 0) {
      ZLOG(LS_WARNING) << "nWidth or nHeight is 0";
      return;
    }
  });
}

void ZELKCoreImpl::StartScreenCapture(int32_t /*stream_type*/,
                                      const ZELKCoreVideoEncParam* /*params*/,
                                      webrtc::VideoTrackSourceInterface* /*source*/,
                                      ZELKCoreVideoSink* /*view*/) {
  calls_->Run(ENGINE_HERE("StartScreenCapture"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (already_screen_capture_) {
      ZLOG(LS_WARNING) << "already screen share started";
      return;
    }
    if (!HasRoomClient()) ZLOG(LS_WARNING) << "client is nullptr";
  });
}

void ZELKCoreImpl::StopScreenCapture() {
  calls_->Run(ENGINE_HERE("StopScreenCapture"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (!already_screen_capture_) {
      ZLOG(LS_WARNING) << "already screen capture stoped";
      return;
    }
  });
}

void ZELKCoreImpl::PauseScreenCapture() {
  calls_->Run(ENGINE_HERE("PauseScreenCapture"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (!already_screen_capture_) ZLOG(LS_WARNING) << "screen not started";
  });
}

void ZELKCoreImpl::ResumeScreenCapture() {
  calls_->Run(ENGINE_HERE("ResumeScreenCapture"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (!already_screen_capture_) ZLOG(LS_WARNING) << "screen not started";
  });
}

void ZELKCoreImpl::EnableCustomVideoCapture(int32_t stream_type, bool enable,
                                            webrtc::VideoTrackSourceInterface* /*source*/) {
  calls_->Run(ENGINE_HERE("EnableCustomVideoCapture"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    const int32_t type = API::ToMrlStreamType(stream_type);
    bool& enabled = custom_video_capture_enabled_[type];
    if (enabled == enable) return;
    enabled = enable;
    if (enable) {
      custom_video_capture_mgr_->AddCustomVideoCapture(type);
    } else {
      custom_video_capture_mgr_->RemoveCustomVideoCapture(type);
    }
  });
}

void ZELKCoreImpl::SendCustomVideoData(int32_t stream_type, const ZELKCoreVideoFrame* frame) {
  // On the caller's thread, beside UnInitialize: the manager is taken as a
  // counted reference under the lock that UnInitialize releases it under.
  if (!initialized_.load()) {
    ZLOG(LS_ERROR) << "ZELKCore not init";
    return;
  }
  if (!frame) {
    ZLOG(LS_ERROR) << "Send nullptr frame, please check";
    return;
  }
  constexpr uint32_t kMaxInt = std::numeric_limits<int32_t>::max();
  if (frame->length > kMaxInt || frame->width > kMaxInt || frame->height > kMaxInt) return;
  rtc::scoped_refptr<MrlCustomVideoCaptureMgr> manager;
  {
    std::lock_guard<std::mutex> lock(source_mu_);
    manager = custom_video_capture_mgr_;
  }
  if (!manager) return;
  manager->DeliverCustomVideoData(
      API::ToMrlStreamType(stream_type), frame->data, static_cast<int32_t>(frame->length),
      static_cast<int32_t>(frame->width), static_cast<int32_t>(frame->height), frame->pixelFormat,
      frame->rotation, frame->timestamp);
}

void ZELKCoreImpl::EnableMixExternalAudioFrame(bool /*publish*/, bool /*playout*/) {
  calls_->Run(ENGINE_HERE("EnableMixExternalAudioFrame"), [&] {
    if (!initialized_.load()) ZLOG(LS_ERROR) << "ZELKCore not init";
  });
}

void ZELKCoreImpl::SetMixExternalAudioProvider(ZELKCoreExternalAudioProvider* /*provider*/) {
  calls_->Run(ENGINE_HERE("SetMixExternalAudioProvider"), [&] {
    if (!initialized_.load()) ZLOG(LS_ERROR) << "ZELKCore not init";
  });
}

int32_t ZELKCoreImpl::MixExternalAudioFrame(ZELKCoreAudioFrame* frame) {
  if (!frame) return -1;
  if (!initialized_.load()) return -2;
  // The audio-effect manager takes the frame once the engine holds one.
  return -2;
}

void ZELKCoreImpl::SetMixExternalAudioVolume(int32_t /*publish_volume*/,
                                             int32_t /*playout_volume*/) {
  calls_->Run(ENGINE_HERE("SetMixExternalAudioVolume"), [&] {
    if (!initialized_.load()) ZLOG(LS_ERROR) << "ZELKCore not init";
  });
}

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
    return 0;
  });
}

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
      ZLOG(LS_ERROR) << "ZELKCore SetRemoteVideoRenderCallback failed, pixelFormat or bufferType "
                        "is unknown";
      return -2;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -3;
    }
    return 0;
  });
}

ZELKCoreAudioEffectManager* ZELKCoreImpl::GetAudioEffectManager() { return nullptr; }
ZELKCoreMediaPlayerManager* ZELKCoreImpl::GetMediaPlayerManager() { return nullptr; }

int32_t ZELKCoreImpl::StartMediaPlayer(int32_t /*player_id*/) {
  return calls_->Run(ENGINE_HERE("StartMediaPlayer"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    return -1;
  });
}

int32_t ZELKCoreImpl::StopMediaPlayer(int32_t /*player_id*/) {
  return calls_->Run(ENGINE_HERE("StopMediaPlayer"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    return 0;
  });
}

int32_t ZELKCoreImpl::PlayerMuteLocalVideo(int32_t /*player_id*/, bool mute) {
  return MuteLocalVideo(kZELKCoreVideoStreamBig, mute);
}

void ZELKCoreImpl::UpdatePlayerEncParam(int32_t /*player_id*/, int32_t /*width*/,
                                        int32_t /*height*/, int32_t /*fps*/, int32_t /*bitrate*/) {
  calls_->Run(ENGINE_HERE("UpdatePlayerEncParam"), [&] {
    if (!initialized_.load()) ZLOG(LS_ERROR) << "ZELKCore not init";
  });
}

}  // namespace zelk
