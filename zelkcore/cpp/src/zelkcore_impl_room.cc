// The VT request, entering and leaving rooms, and the room's field trials.
#include <string>
#include <vector>

#include "rtc_base/logging.h"
#include "sdk/zcore_webrtc/zcore_global_rtc_resource.h"
#include "zelkcore_field_trials.h"
#include "zelkcore_impl.h"
#include "zelkcore_impl_location.h"
#include "zelkcore_join_config.h"

#ifndef ZELK_COMMIT_ID
#define ZELK_COMMIT_ID "unknown"
#endif

namespace zelk {
namespace {

// Statistics run at this pace when the service gives none.
constexpr int kDefaultStatisticsIntervalMs = 2000;
constexpr int32_t kErrorEnterRoom = -3301;
constexpr int32_t kWarningRepeatEnter = 6002;

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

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
    vt_manager_->RequestVT(vt_params_);
    return 0;
  });
}

void ZELKCoreImpl::OnVTOutcome(int outcome, const std::string& text, int32_t code,
                               const std::string& message) {
  ZELKCoreVTCallback* callback = vt_callback_;
  const uint64_t generation = notify_generation_.load();
  invoker_->AsyncInvoke<void>(ENGINE_HERE("OnVTResult"), notify_thread_.get(),
                              [this, callback, generation, outcome, text, code, message] {
                                if (generation != notify_generation_.load() || !callback) return;
                                callback->OnVTResult(static_cast<ZELKCoreVTResultType>(outcome),
                                                     text.c_str(), code, message.c_str());
                              });
}

int32_t ZELKCoreImpl::EnterRoom(const ZELKCoreRoomParams* params) {
  const ZELKCoreRoomParams room = params ? *params : ZELKCoreRoomParams();
  // The texts of the record live on the caller's stack, which waits.
  return calls_->Run(ENGINE_HERE("EnterRoom"), -1, [&]() -> int32_t {
    const std::string app = Text(room.appId), room_id = Text(room.roomId), user = Text(room.userId);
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
    const ZcoreVTResult result = *found;
    if (HasRoomClient()) {
      ZLOG(LS_WARNING) << "repeat enter room. client_id: " << client_id;
      NotifyWarning(kWarningRepeatEnter, "repeat enter room");
      return 1;
    }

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
      if (sniffer_) sniffer_->Stop();
      sniffer_ = std::make_unique<MrlSniffer>(static_cast<MrlSnifferObserver*>(this));
      sniffer_->SetParams(join_config_.room_internal_Id, join_config_.user_id, result.sig,
                          device_info_.platform);
      sniffer_->Start(result.detectors);
    }
    const int interval_ms = result.meet_call_quality_upload_rate_interval > 0
                                ? result.meet_call_quality_upload_rate_interval * 1000
                                : kDefaultStatisticsIntervalMs;
    bean->StartStatistics(interval_ms);
    report_status_manager_->SetDelay(interval_ms);

    // The room-level client is what enters; until the engine has one,
    // entering ends here.
    ZLOG(LS_ERROR) << "no room client to enter with, client_id: " << client_id;
    return -1;
  });
}

void ZELKCoreImpl::InitFieldTrials(const ZcoreVTResult& result) {
  std::vector<std::string> refused;
  const std::string service =
      BuildServiceFieldTrials(result, join_config_.video_adaption_control, &refused);
  for (const std::string& name : refused) {
    ZLOG(LS_WARNING) << "service value of " << name << " holds '/', left out of the trials";
  }
  ZLOG_REPORT(LS_INFO, rtc::kLogModuleJoin, rtc::kLogTypeKernal)
      << "init field trials: " << join_config_.field_trial << service;
  ZcoreGlobalRtcResource* resources = ZcoreGlobalRtcResource::Instance(false);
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
    if (!HasRoomClient()) {
      ZLOG(LS_ERROR) << "room no exist, client_id: " << join_config_.client_id;
      return -2;
    }
    ZLOG_REPORT(LS_INFO, rtc::kLogModuleApi, rtc::kLogTypeKernal)
        << "call SwitchRole[" << role << "]";
    Notify([](ZELKCoreCallback* callback) { callback->OnSwitchRole(0, ""); });
    return 0;
  });
}

void ZELKCoreImpl::ClearRoom() {
  vt_manager_->Clear();
  // The room-level client of the join configuration, if any, exits here
  // and sets room_active_.
  room_active_ = false;
  local_audio_enabled_ = 0;
  already_player_preview_ = false;
  pending_.ResetAfterRoom();
  if (report_status_manager_) {
    report_status_manager_->stats_bean()->StopStatistics();
    report_status_manager_->stats_bean()->StopVolumeEvaluation();
  }
  if (sniffer_) {
    sniffer_->Stop();
    sniffer_.reset();
  }
  if (mtr_manager_) mtr_manager_->ClearAllProbe();
  if (ZcoreGlobalRtcResource* resources = ZcoreGlobalRtcResource::Instance(false)) {
    resources->EnableFakeAudioSourcePlay(false);
  }
}

}  // namespace zelk
