// Screen sharing, watermarks, custom video capture and external audio.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "zelkcore_impl.h"
#include "zelkcore_impl_location.h"
#include "zelkcore_video_params.h"

namespace zelk {
namespace {

constexpr uint32_t kApiLocal = rtc::kLogModuleApi | rtc::kLogModuleLocal;

}  // namespace

void ZELKCoreImpl::StartScreenCapture(int32_t stream_type, const ZELKCoreVideoEncParam* params,
                                      webrtc::VideoTrackSourceInterface* given,
                                      ZELKCoreVideoSink* view) {
  const std::optional<ZELKCoreVideoEncParam> copy =
      params ? std::optional<ZELKCoreVideoEncParam>(*params) : std::nullopt;
  calls_->Run(ENGINE_HERE("StartScreenCapture"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (already_screen_capture_) {
      ZLOG(LS_WARNING) << "already screen share started";
      return;
    }
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return;
    }
    const int32_t s = API::ToMrlStreamType(stream_type);
    rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source(given);
    if (custom_video_capture_enabled_[s]) {
      custom_video_capture_mgr_->AddCustomVideoCapture(s);
      source = custom_video_capture_mgr_->GetCustomVideoCapture(s);
    }
    // Nothing is grabbed here: without the application's source there is
    // nothing to share, and nothing is flagged or reported as started.
    if (!source) {
      ZLOG(LS_WARNING) << "create video capture failed";
      return;
    }
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal)
        << "call start screen share, streamType: " << stream_type;
    already_screen_capture_ = true;
    screen_capture_stream_type_ = s;
    ZcoreVideoRender* render =
        render_mgr_->AddRender(join_config_.user_id, 1, stream_type, view, true);
    client->SetVideoEncoderParam(s, true, ToVideoEncParam(copy ? copy : sub_stream_enc_param_));
    client->StartLocalStream(s, true, source, render);
    Notify([](ZELKCoreCallback* cb) { cb->OnScreenCaptureStarted(); });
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
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal) << "call stop screen capture";
    already_screen_capture_ = false;
    client->StopLocalStream(screen_capture_stream_type_);
    render_mgr_->RemoveRender(join_config_.user_id, 1);
    Notify([](ZELKCoreCallback* cb) { cb->OnScreenCaptureStoped(0); });
  });
}

void ZELKCoreImpl::PauseScreenCapture() {
  calls_->Run(ENGINE_HERE("PauseScreenCapture"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (!already_screen_capture_) {
      ZLOG(LS_WARNING) << "screen not started";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal) << "call pause screen capture";
    if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
      client->MuteLocalVideo(screen_capture_stream_type_, true, true);
    }
    Notify([](ZELKCoreCallback* cb) { cb->OnScreenCapturePaused(0); });
  });
}

void ZELKCoreImpl::ResumeScreenCapture() {
  calls_->Run(ENGINE_HERE("ResumeScreenCapture"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (!already_screen_capture_) {
      ZLOG(LS_WARNING) << "screen not started";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal) << "call resume screen capture";
    if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
      client->MuteLocalVideo(screen_capture_stream_type_, false, true);
    }
    Notify([](ZELKCoreCallback* cb) { cb->OnScreenCaptureResumed(0); });
  });
}

void ZELKCoreImpl::SetWaterMark(int32_t stream_type, const uint8_t* data, int32_t src_type,
                                int32_t width, int32_t height, bool preview, float x, float y,
                                float w) {
  calls_->Run(ENGINE_HERE("SetWaterMark"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (src_type == 0) {
      ZLOG(LS_WARNING) << "srcType File is not supported";
      return;
    }
    const int32_t key = API::ToMrlStreamType(stream_type);
    if (!data) {
      watermark_mgr_->RemoveWaterMark(key);
      return;
    }
    // Negative sizes would pass a test for 0 and then be read as huge.
    if (width <= 0 || height <= 0) {
      ZLOG(LS_WARNING) << "nWidth or nHeight is 0";
      return;
    }
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal)
        << "call SetWaterMark, type: " << stream_type;
    WaterMarkConfig config;
    config.data = data;
    config.pixel_order = src_type == 2 ? 1 : 0;
    config.width = width;
    config.height = height;
    config.x = std::min(std::max(x, 0.0f), 1.0f);
    config.y = std::min(std::max(y, 0.0f), 1.0f);
    config.w = w <= 0.0f ? 0.1f : std::min(w, 1.0f);
    watermark_mgr_->AddWaterMark(key, config, preview);
  });
}

void ZELKCoreImpl::EnableCustomVideoCapture(int32_t stream_type, bool enable,
                                            webrtc::VideoTrackSourceInterface* source) {
  calls_->Run(ENGINE_HERE("EnableCustomVideoCapture"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    const int32_t s = API::ToMrlStreamType(stream_type);
    bool& enabled = custom_video_capture_enabled_[s];
    if (enabled == enable) return;
    enabled = enable;
    if (enable) {
      custom_video_capture_mgr_->AddCustomVideoCapture(s);
      UpdateVideoSourceInternal(s, custom_video_capture_mgr_->GetCustomVideoCapture(s));
      return;
    }
    custom_video_capture_mgr_->RemoveCustomVideoCapture(s);
    const bool live = s == 1 ? already_screen_capture_ && screen_capture_stream_type_ == 1
                             : already_local_preview_ &&
                                   !(already_screen_capture_ && screen_capture_stream_type_ == 0);
    if (!live) return;
    if (!source) {
      ZLOG(LS_ERROR) << "create video source fail";
      return;
    }
    UpdateVideoSourceInternal(s, rtc::scoped_refptr<webrtc::VideoTrackSourceInterface>(source));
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

void ZELKCoreImpl::EnableMixExternalAudioFrame(bool publish, bool playout) {
  calls_->Run(ENGINE_HERE("EnableMixExternalAudioFrame"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (auto manager = AudioEffectManager()) manager->EnableMixExternalAudioFrame(publish, playout);
  });
}

void ZELKCoreImpl::SetMixExternalAudioProvider(ZELKCoreExternalAudioProvider* provider) {
  calls_->Run(ENGINE_HERE("SetMixExternalAudioProvider"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (auto manager = AudioEffectManager()) manager->SetMixExternalAudioProvider(provider);
  });
}

int32_t ZELKCoreImpl::MixExternalAudioFrame(ZELKCoreAudioFrame* frame) {
  // On the caller's thread: the manager is held by a counted reference for
  // the call, and answers as without an effecter once the engine closed it.
  if (!frame) return -1;
  if (!initialized_.load()) return -2;
  rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> manager = AudioEffectManager();
  if (!manager) return -2;
  return manager->MixExternalAudioFrame(frame->data, frame->length, frame->sample_rate,
                                        frame->channels);
}

void ZELKCoreImpl::SetMixExternalAudioVolume(int32_t publish_volume, int32_t playout_volume) {
  calls_->Run(ENGINE_HERE("SetMixExternalAudioVolume"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (auto manager = AudioEffectManager()) {
      manager->SetMixExternalAudioVolume(publish_volume, playout_volume);
    }
  });
}

}  // namespace zelk
