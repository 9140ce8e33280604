// The VT request, entering and leaving rooms, and the room's field trials.
#include <string>
#include <vector>

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_field_trials.h"
#include "zelkcore_impl.h"
#include "zelkcore_impl_location.h"
#include "zelkcore_join_config.h"
#include "zelkcore_video_params.h"

#ifndef ZELK_COMMIT_ID
#define ZELK_COMMIT_ID "unknown"
#endif

namespace zelk {
namespace {

// Statistics run at this pace when the service gives none.
constexpr int kDefaultStatisticsIntervalMs = 2000;
constexpr int32_t kErrorEnterRoom = -3301;
constexpr int32_t kWarningRepeatEnter = 6002;

// Reads a null pointer as an empty text, so that the emptiness checks cover both.
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

// The ids are stored before they are checked, so a refused request still replaces those of the one
// before. Arguments are checked ahead of initialized_: an empty appId gives -1 even on an engine
// that was never initialized.
int32_t ZELKCoreImpl::RequestVT(const ZELKCoreVTParams* params, ZELKCoreVTCallback* callback) {
  ZELKCoreVTParams ids = params ? *params : ZELKCoreVTParams();
  const std::string app = Text(ids.appId), room = Text(ids.roomId), user = Text(ids.userId),
                    sig = Text(ids.userSig);
  return calls_->Run(ENGINE_HERE("RequestVT"), -5, [&]() -> int32_t {
    vt_params_.app_id = app;
    vt_params_.room_id = room;
    vt_params_.user_id = user;
    vt_params_.sig = sig;
    if (app.empty()) {
      ZLOG(LS_WARNING) << "appid invalid";
      return -1;
    }
    if (room.empty()) {
      ZLOG(LS_WARNING) << "roomid invalid";
      return -2;
    }
    if (user.empty()) {
      ZLOG(LS_WARNING) << "userId invalid";
      return -3;
    }
    if (sig.empty()) {
      ZLOG(LS_WARNING) << "sig invalid";
      return -4;
    }
    if (!initialized_.load()) {
      ZLOG(LS_WARNING) << "ZELKCore not initialized";
      return -5;
    }
    ZLOG(LS_INFO) << "call RequestVT";
    vt_params_.version = device_info_.version;
    vt_params_.platform = device_info_.platform;
    vt_params_.device_id = device_info_.deviceId;
    vt_callback_ = callback;
    // vt_params_ also carries what CallExperimentalAPI stored, such as urls, proxies and comments,
    // so those settings must be made before this call.
    vt_manager_->RequestVT(vt_params_);
    return 0;
  });
}

void ZELKCoreImpl::OnVTOutcome(int outcome, const std::string& text, int32_t code,
                               const std::string& message) {
  // Callback and generation are read now and compared again on the notify thread. If the
  // generation has moved on in between, the outcome is dropped, so the application hears nothing
  // from an engine state that is over.
  ZELKCoreVTCallback* callback = vt_callback_;
  const uint64_t generation = notify_generation_.load();
  invoker_->AsyncInvoke<void>(ENGINE_HERE("OnVTResult"), notify_thread_.get(),
                              [this, callback, generation, outcome, text, code, message] {
                                if (generation != notify_generation_.load() || !callback) return;
                                // The texts point into copies held by the task and are valid only
                                // during the callback.
                                callback->OnVTResult(static_cast<ZELKCoreVTResultType>(outcome),
                                                     text.c_str(), code, message.c_str());
                              });
}

int32_t ZELKCoreImpl::EnterRoom(const ZELKCoreRoomParams* params) {
  const ZELKCoreRoomParams room = params ? *params : ZELKCoreRoomParams();
  // The texts of the record live on the caller's stack, which waits.
  return calls_->Run(ENGINE_HERE("EnterRoom"), -1, [&]() -> int32_t {
    const std::string app = Text(room.appId), room_id = Text(room.roomId), user = Text(room.userId);
    // The keys are built up with "@": room "r1", app "1400" and user "u1" give the room key
    // "r1@1400" and the client id "r1@1400@u1". The VT result and the client are both looked up by
    // that id, so the same ids must be used in RequestVT.
    const std::string room_key = room_id + "@" + app;
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      NotifyError(app, room_key, user, kErrorEnterRoom, "sdk not init");
      return -1;
    }
    if (app.empty()) {
      ZLOG(LS_ERROR) << "app id is empty";
      NotifyError(app, room_key, user, kErrorEnterRoom, "appid is empty");
      return -2;
    }
    if (room_id.empty()) {
      ZLOG(LS_ERROR) << "room id is empty";
      NotifyError(app, room_key, user, kErrorEnterRoom, "roomid is empty");
      return -3;
    }
    if (user.empty()) {
      ZLOG(LS_ERROR) << "user id is empty";
      NotifyError(app, room_key, user, kErrorEnterRoom, "userid is empty");
      return -4;
    }
    const std::string client_id = room_key + "@" + user;
    const ZcoreVTResult* found = vt_manager_->GetResult(client_id);
    if (!found) {
      ZLOG(LS_ERROR) << "can't find vt result, id: " << client_id;
      NotifyError(app, room_key, user, kErrorEnterRoom, "can't find vt result");
      return -5;
    }
    if (found->m != 0) {
      ZLOG(LS_ERROR) << "not zelk type";
      return -6;
    }
    // A copy, because found points to a record of the VT manager and the values are needed for the
    // rest of the call.
    const ZcoreVTResult result = *found;
    // Checked before join_config_ is touched, so entering the same room twice leaves the running
    // one alone. The answer is 1 with a warning, not a negative error.
    if (client_manager_->GetClient(client_id)) {
      ZLOG(LS_WARNING) << "repeat enter room. client_id: " << client_id;
      NotifyWarning(kWarningRepeatEnter, "repeat enter room");
      return 1;
    }

    // From here on the call changes state. The steps below read join_config_, for instance the
    // role and the internal room id, so it is filled first.
    FillJoinConfig(&join_config_, room, result, device_info_);
    ZLOG(LS_INFO) << "call EnterRoom, " << RoomParamsToString(join_config_);
    InitFieldTrials(result);
    mtr_manager_->SetMtrProbeInterval(result.mtr_report_interval);
    mtr_manager_->SetLocalPublicIp(result.client_ip);
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi | rtc::kLogModuleJoin, rtc::kLogTypeKernal)
        << "call EnterRoom, version: " << device_info_.version << ", commit: " << ZELK_COMMIT_ID;
    action_utils_->SetJoinInfo(result.client_ip, RoleToString(join_config_.role), device_info_);
    MrlReportStatsBean* bean = report_status_manager_->stats_bean();
    bean->SetStallThresholds(result.send_frame_rate_threshold,
                             result.video_frame_render_interval_threshold);
    if (!result.detectors.empty()) {
      // The old sniffer is stopped before the new one takes its place, as it reports to this
      // object. Without detectors in the result, an existing sniffer is left as it is.
      if (sniffer_) sniffer_->Stop();
      sniffer_ = std::make_unique<MrlSniffer>(static_cast<MrlSnifferObserver*>(this));
      sniffer_->SetParams(join_config_.room_internal_Id, join_config_.user_id, result.sig,
                          device_info_.platform);
      sniffer_->Start(result.detectors);
    }
    // The service gives seconds: 5 becomes 5000 ms, while 0 or a negative value falls back to 2000
    // ms. Statistics and status reports share the interval.
    const int interval_ms = result.meet_call_quality_upload_rate_interval > 0
                                ? result.meet_call_quality_upload_rate_interval * 1000
                                : kDefaultStatisticsIntervalMs;
    bean->StartStatistics(interval_ms);
    report_status_manager_->SetDelay(interval_ms);

    // A main client still there belongs to another room, as the same id was turned away above. It
    // leaves and moves to the backup clients before the new one is created as main.
    if (rtc::scoped_refptr<MrlClient> old = client_manager_->GetMainClient()) {
      ZLOG(LS_INFO) << "exit old room[" << old->client_id() << "]"
                    << ", enter new room[" << client_id << "]";
      old->ExitRoom();
      client_manager_->MoveClientToBak(old->client_id());
    }
    rtc::scoped_refptr<MrlClient> client = client_manager_->CreateClient(
        true, client_id, report_status_manager_.get(), action_utils_, &preprocessor_, mtr_manager_,
        static_cast<MrlClientObserver*>(this), engine_thread_.get());
    client->EnterRoom(&join_config_);
    // Settings made before there was a client are handed over only now, after its EnterRoom.
    ApplyPendingSettings(client.get());
    return 0;
  });
}

// Null means that there is no room to act on: no client manager, no client id yet, or no client
// under that id. Callers then either refuse or keep the setting as pending.
rtc::scoped_refptr<MrlClient> ZELKCoreImpl::RoomClient() const {
  if (!client_manager_ || join_config_.client_id.empty()) return nullptr;
  return client_manager_->GetClient(join_config_.client_id);
}

// Hands each setting to the client once and forgets it, so that it does not come up again in the
// next room. The mutes for all remote users go first and those for single users after, so the
// specific ones come last.
void ZELKCoreImpl::ApplyPendingSettings(MrlClient* client) {
  if (pending_.video_enc_param) {
    client->SetVideoEncoderParam(0, false, ToVideoEncParam(pending_.video_enc_param));
    pending_.video_enc_param.reset();
  }
  if (pending_.mute_all_remote_video) {
    client->MuteAllRemoteVideoStreams(*pending_.mute_all_remote_video);
    pending_.mute_all_remote_video.reset();
  }
  if (pending_.mute_all_remote_audio) {
    client->MuteAllRemoteAudio(*pending_.mute_all_remote_audio);
    pending_.mute_all_remote_audio.reset();
  }
  for (const auto& [key, mute] : pending_.remote_video_mutes) {
    std::string user;
    int stream_type = 0;
    // A key that does not parse into user and stream type is skipped, and the clear below discards
    // it with the rest.
    if (!ParseIndexedName(key, &user, &stream_type)) continue;
    client->MuteRemoteVideoStream(user, stream_type, mute);
  }
  pending_.remote_video_mutes.clear();
  for (const auto& [user, mute] : pending_.remote_audio_mutes) client->MuteRemoteAudio(user, mute);
  pending_.remote_audio_mutes.clear();
}

void ZELKCoreImpl::InitFieldTrials(const ZcoreVTResult& result) {
  std::vector<std::string> refused;
  const std::string service =
      BuildServiceFieldTrials(result, join_config_.video_adaption_control, &refused);
  // Field trial strings separate names and values with '/', so a value such as "a/b" would shift
  // everything behind it. Those entries are left out and only logged.
  for (const std::string& name : refused) {
    ZLOG(LS_WARNING) << "service value of " << name << " holds '/', left out of the trials";
  }
  ZLOG_REPORT(LS_INFO, rtc::kLogModuleJoin, rtc::kLogTypeKernal)
      << "init field trials: " << join_config_.field_trial << service;
  ZcoreGlobalRtcResource* resources = ZcoreGlobalRtcResource::Instance(false);
  // Instance(false) does not create the resources, so it can be null; the trials are then not set
  // anywhere.
  if (!resources) return;
  resources->SetApplicationFieldTrials(join_config_.field_trial);
  resources->SetFieldTrials(service);
}

void ZELKCoreImpl::ExitRoom() {
  calls_->Run(ENGINE_HERE("ExitRoom"), [&] {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return;
    }
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal) << "call ExitRoom";
    ClearRoom();
  });
}

int32_t ZELKCoreImpl::SwitchRole(int32_t role) {
  return calls_->Run(ENGINE_HERE("SwitchRole"), -1, [&]() -> int32_t {
    if (!initialized_.load()) {
      ZLOG(LS_ERROR) << "ZELKCore not init";
      return -1;
    }
    rtc::scoped_refptr<MrlClient> client = RoomClient();
    if (!client) {
      ZLOG(LS_ERROR) << "room no exist, client_id: " << join_config_.client_id;
      return -2;
    }
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal)
        << "call SwitchRole[" << role << "]";
    client->SwitchRole(role);
    // Success is reported as soon as the client has been told; the result of its SwitchRole is not
    // looked at here.
    Notify([](ZELKCoreCallback* callback) { callback->OnSwitchRole(0, ""); });
    return 0;
  });
}

// Brings the engine back to the state before a room, also when none was entered. The client leaves
// first, while the renders its streams use still exist; renders, effects, statistics and probes
// are cleared after it.
void ZELKCoreImpl::ClearRoom() {
  vt_manager_->Clear();
  if (auto manager = MediaPlayerManager()) manager->Clear();
  // Its exit notification destroys the client later.
  if (rtc::scoped_refptr<MrlClient> client = RoomClient()) {
    // Stays true while a client is on its way out, since its exit notification is still to come;
    // without a client there is nothing to wait for.
    room_active_ = true;
    client->ExitRoom();
    client_manager_->MoveClientToBak(join_config_.client_id);
  } else {
    room_active_ = false;
  }
  already_local_preview_ = false;
  already_screen_capture_ = false;
  already_player_preview_ = false;
  player_preview_id_ = -1;
  player_video_capture_ = nullptr;
  local_audio_enabled_ = 0;
  custom_video_capture_enabled_.clear();
  // A pending preview's render is unwired from its source before the
  // renders go.
  DropPendingPreview();
  pending_.ResetAfterRoom();
  if (render_mgr_) render_mgr_->Clear();
  if (auto manager = AudioEffectManager()) manager->ClearAudioEffecter();
  if (report_status_manager_) {
    report_status_manager_->stats_bean()->StopStatistics();
    report_status_manager_->stats_bean()->StopVolumeEvaluation();
  }
  if (sniffer_) {
    // Stopped before it is freed, as this object is its observer.
    sniffer_->Stop();
    sniffer_.reset();
  }
  if (mtr_manager_) mtr_manager_->ClearAllProbe();
  if (ZcoreGlobalRtcResource* resources = ZcoreGlobalRtcResource::Instance(false)) {
    resources->EnableFakeAudioSourcePlay(false);
  }
}

}  // namespace zelk
