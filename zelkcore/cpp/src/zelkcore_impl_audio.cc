// Audio operations, software volumes, volume evaluation and the operations
// without effect.
#include <algorithm>

#include "rtc_base/logging.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_impl.h"
#include "zelkcore_impl_location.h"

namespace zelk {
namespace {

constexpr uint32_t kApiLocal = rtc::kLogModuleApi | rtc::kLogModuleLocal;
constexpr uint32_t kApiRemote = rtc::kLogModuleApi | rtc::kLogModuleRemote;
// Volume evaluation runs no faster than this.
constexpr int32_t kMinVolumeIntervalMs = 100;

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

int32_t ZELKCoreImpl::SwitchRoom() {
  return calls_->Run(ENGINE_HERE("SwitchRoom"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    return 0;
  });
}

int32_t ZELKCoreImpl::ConnectOtherRoom(const char* /*room_id*/, const char* /*user_id*/) {
  return calls_->Run(ENGINE_HERE("ConnectOtherRoom"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    return 0;
  });
}

int32_t ZELKCoreImpl::DisconnectOtherRoom() {
  return calls_->Run(ENGINE_HERE("DisconnectOtherRoom"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    return 0;
  });
}

void ZELKCoreImpl::StartLocalAudio(int32_t quality) {
  calls_->Run(ENGINE_HERE("StartLocalAudio"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal)
        << "call start local audio, quality: " << quality;
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return;
    }
    local_audio_enabled_ = 1;
    // While a player has the camera's place its audio owns the stream's:
    // only the wish is kept.
    if (!already_player_preview_) client->StartLocalAudio(quality);
  });
}

void ZELKCoreImpl::StopLocalAudio() {
  calls_->Run(ENGINE_HERE("StopLocalAudio"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal) << "call stop local audio";
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return;
    }
    local_audio_enabled_ = 0;
    if (!already_player_preview_) client->StopLocalAudio();
  });
}

void ZELKCoreImpl::MuteLocalAudio(bool mute) {
  calls_->Run(ENGINE_HERE("MuteLocalAudio"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiLocal, rtc::kLogTypeKernal)
        << "call mute local audio, mute: " << mute
        << ", already_player_preview: " << already_player_preview_;
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return;
    }
    local_audio_enabled_ = mute ? 0 : 1;
    if (!already_player_preview_) client->MuteLocalAudio(mute);
    if (auto manager = MediaPlayerManager()) manager->MuteLocalMicAudio(mute);
  });
}

void ZELKCoreImpl::MuteRemoteAudio(const char* user_id, bool mute) {
  const std::string user = Text(user_id);
  calls_->Run(ENGINE_HERE("MuteRemoteAudio"), [&] {
    if (user.empty()) {
      ZLOG(LS_INFO) << "userId is invalid";
      return;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiRemote, rtc::kLogTypeKernal)
        << "call mute remote audio, userid: " << user << ", mute: " << mute;
    if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
      client->MuteRemoteAudio(user, mute);
    } else {
      pending_.remote_audio_mutes[user] = mute;
    }
  });
}

void ZELKCoreImpl::MuteAllRemoteAudio(bool mute) {
  calls_->Run(ENGINE_HERE("MuteAllRemoteAudio"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiRemote, rtc::kLogTypeKernal)
        << "call mute all remote audio, mute: " << mute;
    // The mute of everyone replaces every earlier mute of one user.
    pending_.remote_audio_mutes.clear();
    if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
      client->MuteAllRemoteAudio(mute);
    } else {
      pending_.mute_all_remote_audio = mute;
    }
  });
}

void ZELKCoreImpl::SetRemoteAudioVolume(const char* user_id, int32_t volume) {
  const std::string user = Text(user_id);
  calls_->Run(ENGINE_HERE("SetRemoteAudioVolume"), [&] {
    if (user.empty()) {
      ZLOG(LS_INFO) << "userId is invalid";
      return;
    }
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    ZLOG_REPORT(LS_INFO, kApiRemote, rtc::kLogTypeKernal)
        << "call set remote audio volume, userid: " << user << ", volume: " << volume;
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_WARNING) << "client is nullptr";
      return;
    }
    client->SetRemoteAudioVolume(user, volume);
  });
}

rtc::scoped_refptr<webrtc::AudioDeviceModule> ZELKCoreImpl::ResourceAdm() {
  ZcoreGlobalRtcResource* resources = ZcoreGlobalRtcResource::Instance(false);
  rtc::scoped_refptr<webrtc::AudioDeviceModule> adm = resources ? resources->adm() : nullptr;
  if (!adm || !resources->worker_thread()) {
    ZLOG(LS_ERROR) << "ADM is nullptr";
    return nullptr;
  }
  return adm;
}

void ZELKCoreImpl::SetAudioCaptureVolume(int32_t volume) {
  calls_->Run(ENGINE_HERE("SetAudioCaptureVolume"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal)
        << "call set audio capture volume(soft), volume: " << volume;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> adm = ResourceAdm();
    if (!adm) return;
    ZcoreGlobalRtcResource::Instance(false)->worker_thread()->Invoke<void>(
        ENGINE_HERE("SetAudioCaptureVolume"), [&] { adm->SetRecordVolume(volume); });
  });
}

int32_t ZELKCoreImpl::GetAudioCaptureVolume() {
  return calls_->Run(ENGINE_HERE("GetAudioCaptureVolume"), 0, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return 0;
    }
    rtc::scoped_refptr<webrtc::AudioDeviceModule> adm = ResourceAdm();
    if (!adm) return 0;
    int32_t volume = 0;
    ZcoreGlobalRtcResource::Instance(false)->worker_thread()->Invoke<void>(
        ENGINE_HERE("GetAudioCaptureVolume"), [&] { adm->RecordVolume(&volume); });
    return volume;
  });
}

void ZELKCoreImpl::SetAudioPlayoutVolume(int32_t volume) {
  calls_->Run(ENGINE_HERE("SetAudioPlayoutVolume"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal)
        << "call set audio playout volume(soft), volume: " << volume;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> adm = ResourceAdm();
    if (!adm) return;
    ZcoreGlobalRtcResource::Instance(false)->worker_thread()->Invoke<void>(
        ENGINE_HERE("SetAudioPlayoutVolume"), [&] { adm->SetPlayoutVolume(volume); });
  });
}

int32_t ZELKCoreImpl::GetAudioPlayoutVolume() {
  return calls_->Run(ENGINE_HERE("GetAudioPlayoutVolume"), 0, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return 0;
    }
    rtc::scoped_refptr<webrtc::AudioDeviceModule> adm = ResourceAdm();
    if (!adm) return 0;
    int32_t volume = 0;
    ZcoreGlobalRtcResource::Instance(false)->worker_thread()->Invoke<void>(
        ENGINE_HERE("GetAudioPlayoutVolume"), [&] { adm->PlayoutVolume(&volume); });
    return volume;
  });
}

void ZELKCoreImpl::EnableAudioVolumeEvaluation(int32_t interval_ms, bool /*enable_vad*/) {
  calls_->Run(ENGINE_HERE("EnableAudioVolumeEvaluation"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (!report_status_manager_) return;
    MrlReportStatsBean* bean = report_status_manager_->stats_bean();
    if (interval_ms == 0) {
      bean->StopVolumeEvaluation();
      return;
    }
    bean->StartVolumeEvaluation(std::max(interval_ms, kMinVolumeIntervalMs));
  });
}

void ZELKCoreImpl::EnableVoiceEarMonitor(bool enable) {
  calls_->Run(ENGINE_HERE("EnableVoiceEarMonitor"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (auto manager = AudioEffectManager()) manager->SetMicLookback(enable);
  });
}

void ZELKCoreImpl::SetVoiceEarMonitorVolume(int32_t volume) {
  calls_->Run(ENGINE_HERE("SetVoiceEarMonitorVolume"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (auto manager = AudioEffectManager()) manager->SetMicLookbackVolume(volume);
  });
}

void ZELKCoreImpl::EnableFakeAudioSourcePlay(bool enable) {
  calls_->Run(ENGINE_HERE("EnableFakeAudioSourcePlay"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    if (ZcoreGlobalRtcResource* resources = ZcoreGlobalRtcResource::Instance(false)) {
      resources->EnableFakeAudioSourcePlay(enable);
    }
  });
}

int32_t ZELKCoreImpl::SetAudioFrameCallback(ZELKCoreAudioFrameCallback* callback) {
  // From inside the callback the audio thread holds the frame processor,
  // which the engine thread would wait for: the change is made right here.
  if (initialized_.load()) {
    ZcoreGlobalRtcResource* resources = ZcoreGlobalRtcResource::Instance(false);
    if (resources && resources->InAudioFrameCallback()) {
      resources->SetAudioFrameCallback(callback);
      return 0;
    }
  }
  return calls_->Run(ENGINE_HERE("SetAudioFrameCallback"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    if (ZcoreGlobalRtcResource* resources = ZcoreGlobalRtcResource::Instance(false)) {
      // The frame processor waits for a frame being handed to the old
      // callback, which may be calling in: such calls are let go meanwhile.
      calls_->Refuse();
      resources->SetAudioFrameCallback(callback);
      calls_->Resume();
    }
    return 0;
  });
}

}  // namespace zelk
