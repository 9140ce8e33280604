// MrlClient: construction, entering, re-synchronising and leaving a room,
// role switches and the user's messages to the room.
#include "sdk/zcore_control/mrl_client.h"

#include <utility>

#include "net/jsonrpc2/signal_client.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_control/bean/mrl_report_stats_bean.h"
#include "sdk/zcore_control/mrl_report_status.h"

namespace zelk {
namespace {

constexpr int kAllConnectFailedCode = 256;
constexpr int kRecoverConnectFailedCode = 257;
constexpr int kJoinFailed = -3301;
constexpr int kRecoverFailed = -3302;
constexpr int kLeaveReasonActive = 0;
constexpr int kLeaveReasonRecoverFailed = 3;

Json::Value NodeJson(const MrlSignalNode& node) {
  Json::Value v(Json::objectValue);
  v["location"] = node.location;
  v["delay"] = node.delay;
  v["url"] = node.url;
  v["kcpurl"] = node.kcpurl;
  return v;
}

Json::Value ProxyOptions(const std::string& url, const std::string& location) {
  Json::Value options(Json::objectValue);
  // Without the query: it may carry the node's authentication.
  options["proxy"]["url"] = SignalClient::UrlForLog(url);
  options["proxy"]["location"] = location;
  return options;
}

}  // namespace

rtc::scoped_refptr<MrlClient> MrlClient::Create(rtc::Thread* thread, const std::string& client_id,
                                                MrlReportStatusManager* report_status_manager,
                                                rtc::scoped_refptr<MrlActionUtils> action_utils,
                                                webrtc::VideoFramePreprocessor* video_processor,
                                                rtc::scoped_refptr<MtrClientManager> mtr_manager,
                                                MrlClientObserver* observer) {
  return rtc::scoped_refptr<MrlClient>(new rtc::RefCountedObject<MrlClient>(
      thread, client_id, report_status_manager, std::move(action_utils), video_processor,
      std::move(mtr_manager), observer));
}

MrlClient::MrlClient(rtc::Thread* thread, const std::string& client_id,
                     MrlReportStatusManager* report_status_manager,
                     rtc::scoped_refptr<MrlActionUtils> action_utils,
                     webrtc::VideoFramePreprocessor* video_processor,
                     rtc::scoped_refptr<MtrClientManager> mtr_manager,
                     MrlClientObserver* observer)
    : thread_(thread),
      invoker_(std::make_unique<MrlInvokerHelper>(thread, "MrlClient")),
      client_id_(client_id),
      report_status_manager_(report_status_manager),
      action_utils_(std::move(action_utils)),
      video_processor_(video_processor),
      mtr_manager_(std::move(mtr_manager)),
      client_observer_(observer) {
  join_config_.client_id = client_id;
  ZLOG(LS_INFO) << "MrlClient " << client_id_;
}

MrlClient::~MrlClient() {
  ZLOG(LS_INFO) << "~MrlClient";
  invoker_.reset();
  remote_views_.clear();
  ice_reconnect_timer_.reset();
  action_utils_ = nullptr;
  room_client_ = nullptr;
}

void MrlClient::Init() {
  if (room_client_) {
    ZLOG(LS_INFO) << "already inited";
    return;
  }
  room_client_ = MrlRoomClient::Create();
  room_client_->SetObserver(this);
}

void MrlClient::Destroy() {
  if (!room_client_) return;
  if (invoker_) invoker_->Clear();
  room_client_->ClearObserver();
  room_client_->WaitClose();
  room_client_ = nullptr;
}

bool MrlClient::IsRoomJoined() const { return room_client_ && room_client_->IsJoined(); }

// ---- entering ---------------------------------------------------------------------

void MrlClient::EnterRoom(const MrlJoinConfig* config) {
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return;
  }
  ZLOG(LS_INFO) << "go to enter room";
  if (config) join_config_ = *config;
  entered_ = false;
  join_start_ms_ = ServerTimeMillis();
  if (!ice_reconnect_timer_) {
    ice_reconnect_timer_ =
        std::make_unique<MrlIceReconnectedTimer>(MrlIceReconnectedTimer::kClientMaxAttempts);
    ice_reconnect_timer_->SetObserver(this);
  }
  room_client_->ConnectProxy(join_config_.room_internal_Id, join_config_.user_id,
                             join_config_.proxies_info, join_config_.token,
                             join_config_.client_ip, join_config_.canary,
                             join_config_.quic_enabled, join_config_.connect_timeout_ms,
                             join_config_.speed_connect);
}

MrlJoinOptions MrlClient::JoinOptions(bool sync) const {
  MrlJoinOptions o;
  o.room_type = join_config_.room_type;
  o.silence = join_config_.silence;
  o.create = true;
  o.sync = sync;
  o.device = join_config_.device;
  o.version = join_config_.version;
  if (!join_config_.custom_info.empty()) o.extra_info = join_config_.custom_info;
  return o;
}

void MrlClient::OnRoomConnected(const std::string& url, const std::string& location) {
  ZLOG(LS_INFO) << "signal connect succeed";
  if (action_utils_) {
    action_utils_->SendActionSuccess("signalChannelConnect", ProxyOptions(url, location),
                                     Json::Value());
  }
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return;
  }
  // The handler may outlive the client's wish to hear it: the room client
  // drops it with the connection when the client is destroyed.
  room_client_->JoinRoom(join_config_.room_internal_Id, join_config_.user_id, JoinOptions(false),
                         [this](const std::string&, const MrlUserList& users,
                                rtc::scoped_refptr<MrlRoomInfo> info) {
                           OnJoinResult(users, info);
                         });
}

void MrlClient::CopyRoomInfo(const rtc::scoped_refptr<MrlRoomInfo>& info) {
  if (!info) return;
  join_config_.room_type = info->is_big;
  join_config_.silence = info->silence;
  if (IsBigSilentRoom()) ZLOG(LS_INFO) << "is big and silence room";
}

void MrlClient::OnJoinResult(const MrlUserList& users, rtc::scoped_refptr<MrlRoomInfo> info) {
  CopyRoomInfo(info);
  ParseUserStream(join_config_.room_internal_Id, users);
}

void MrlClient::OnEnterRoom(const std::string& call_id, const std::string& session_id,
                            int rpc_id) {
  entered_ = true;
  if (action_utils_) {
    action_utils_->SetCallId(call_id);
    action_utils_->SetMpcSessionId(session_id);
  }
  if (report_status_manager_ && report_status_manager_->stats_bean()) {
    report_status_manager_->stats_bean()->SetCallId(call_id);
  }
  const int64_t elapsed = ServerTimeMillis() - join_start_ms_;
  if (action_utils_) action_utils_->SendJoinRoomAction(0, join_start_ms_, elapsed, rpc_id);
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  client_observer_->OnEnterRoomSucceed(static_cast<uint32_t>(elapsed < 0 ? 0 : elapsed), this);
}

// ---- connection events ----------------------------------------------------------------

void MrlClient::OnRoomConnectFailed(const MrlError& error) {
  ZLOG(LS_ERROR) << "OnRoomConnectFailed: errCode[" << error.code << "], errMsg["
                 << error.message << "]";
  // The connection reports every failure as 256, a failed node change of a
  // joined room included: once joined, any failure is a failed recovery.
  if (entered_ && error.code == kAllConnectFailedCode) {
    RecoverFailed(error.message);
    return;
  }
  ResetState();
  if (error.code == kRecoverConnectFailedCode) {
    if (!client_observer_) {
      ZLOG(LS_WARNING) << "client_observer_ is nullptr";
      return;
    }
    client_observer_->OnRoomRecoverFailed(client_id_, kRecoverFailed, error.message);
    return;
  }
  if (error.code != kAllConnectFailedCode) return;
  if (action_utils_) action_utils_->SendJoinRoomAction(kAllConnectFailedCode, join_start_ms_, 0, -1);
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  client_observer_->OnEnterRoomFailed(client_id_, kJoinFailed, error.message);
}

void MrlClient::RecoverFailed(const std::string& message) {
  ResetState();
  if (action_utils_) action_utils_->SendLeaveRoomAction(kLeaveReasonRecoverFailed, -1);
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  client_observer_->OnRoomRecoverFailed(client_id_, kRecoverFailed, message);
}

void MrlClient::OnRoomConnectLost() {
  if (action_utils_) {
    action_utils_->SendActionFailure("signalChannelDisconnect", Json::Value(Json::objectValue), -1,
                                     Json::Value());
  }
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  client_observer_->OnConnectLost();
}

void MrlClient::OnTryToReConnect() {
  ZLOG(LS_INFO) << "signal try to reconnect";
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  client_observer_->OnTryToReConnect();
}

void MrlClient::OnRoomReconnectComplete(const std::string& url, const std::string& location) {
  ZLOG(LS_INFO) << "signal reconnect succeed";
  if (client_observer_) {
    client_observer_->OnReConnectComplete();
  } else {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
  }
  if (action_utils_) {
    action_utils_->SendActionSuccess("signalChannelConnect", ProxyOptions(url, location),
                                     Json::Value());
  }
  SendSyncRoomSignal();
}

void MrlClient::OnChangeSignalNodeComplete(const MrlSignalNode& old_node,
                                           const MrlSignalNode& new_node) {
  ZLOG(LS_INFO) << "signal change node succeed";
  if (action_utils_) {
    Json::Value options(Json::objectValue);
    options["old_node"] = NodeJson(old_node);
    options["new_node"] = NodeJson(new_node);
    action_utils_->SendActionSuccess("changeSignalNode", options, Json::Value());
  }
  SendSyncRoomSignal();
}

void MrlClient::OnSignalStatistics(const std::string& report) {
  if (!report_status_manager_ || !report_status_manager_->stats_bean()) return;
  report_status_manager_->stats_bean()->SendWithCallId(report);
}

// ---- re-synchronising -------------------------------------------------------------------

void MrlClient::SendSyncRoomSignal() {
  if (!room_client_) {
    ZLOG(LS_ERROR) << "send syncRoom failed because room_client is nullptr";
    return;
  }
  room_client_->SyncRoom(
      join_config_.room_internal_Id, join_config_.user_id, JoinOptions(true),
      [this](const std::string& room_key, const std::string& call_id, const MrlUserList& users,
             const std::vector<std::string>& stream_ids, rtc::scoped_refptr<MrlRoomInfo> info) {
        OnSyncResult(room_key, call_id, users, stream_ids, info);
      },
      [this](const std::string& room_key, const std::vector<std::string>&,
             const MrlUserList& users) { ParseUserStream(room_key, users); });
}

void MrlClient::OnSyncResult(const std::string& room_key, const std::string& call_id,
                             const MrlUserList& users, const std::vector<std::string>& stream_ids,
                             rtc::scoped_refptr<MrlRoomInfo> info) {
  CopyRoomInfo(info);
  if (action_utils_) action_utils_->SetCallId(call_id);
  if (report_status_manager_ && report_status_manager_->stats_bean()) {
    report_status_manager_->stats_bean()->SetCallId(call_id);
  }
  CheckLocalStreamNeedRestart(stream_ids);
  CheckReconnectIce();
  ParseUserStream(room_key, users);
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  client_observer_->OnSyncRoom();
}

// ---- leaving ----------------------------------------------------------------------------

void MrlClient::ExitRoom() {
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return;
  }
  ZLOG(LS_INFO) << "go to leave room";
  const bool sent = room_client_->LeaveRoom(join_config_.room_internal_Id, join_config_.user_id);
  ResetState();
  // Gives the request a moment on the wire before the engine goes on.
  if (sent) rtc::Thread::SleepMs(kLeavePauseMs);
}

void MrlClient::OnLeaveRoom(int rpc_id) {
  if (action_utils_) action_utils_->SendLeaveRoomAction(kLeaveReasonActive, rpc_id);
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  client_observer_->OnExitRoom(client_id_, MrlClientObserver::kExitLeft);
}

void MrlClient::EndRoomByServer(int leave_reason, int exit_reason) {
  ResetState();
  if (action_utils_) action_utils_->SendLeaveRoomAction(leave_reason, -1);
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  client_observer_->OnExitRoom(client_id_, exit_reason);
}

void MrlClient::ResetState() {
  entered_ = false;
  if (ice_reconnect_timer_) {
    ice_reconnect_timer_->SetObserver(nullptr);
    ice_reconnect_timer_.reset();
  }
  small_stream_enabled_ = false;
  mute_all_remote_video_.reset();
  mute_all_remote_audio_.reset();
  audio_quality_ = 2;
  remote_views_.clear();
  remote_video_mute_.clear();
  remote_audio_mute_.clear();
  remote_volume_.clear();
  remote_video_profile_.clear();
  svc_enable_.clear();
  qos_degradation_.clear();
}

// ---- role and messages ----------------------------------------------------------------

void MrlClient::SwitchRole(int role) {
  if (role == join_config_.role) return;
  join_config_.role = role;
  const char* name = role == MrlJoinConfig::kRoleAnchor     ? "anchor"
                     : role == MrlJoinConfig::kRoleAudience ? "audience"
                                                            : "";
  ZLOG(LS_INFO) << "current role type: " << name;
  if (role != MrlJoinConfig::kRoleAudience || !room_client_) return;
  for (int type : {0, 1}) {
    rtc::scoped_refptr<MrlStream> stream = GetLocalStream(type);
    if (stream) stream->UnPublish();
  }
}

bool MrlClient::SendCustomCmdMsg(int cmd_id, const std::string& text) {
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return false;
  }
  // The receiver reads the id back from one digit.
  if (cmd_id < 1 || cmd_id > kMaxCustomCmdId) {
    ZLOG(LS_WARNING) << "custom cmd id out of range: " << cmd_id;
    return false;
  }
  room_client_->SendRoomMessage(join_config_.room_internal_Id, join_config_.user_id, "",
                                std::to_string(cmd_id - 1) + text);
  return true;
}

bool MrlClient::SendSEIMsg(const char* data, int length, int repeat_count) {
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return false;
  }
  if (!room_client_->GetLocalUser()) {
    ZLOG(LS_WARNING) << "local user is nullptr";
    return false;
  }
  rtc::scoped_refptr<MrlStream> camera = GetLocalStream(0);
  if (!camera) {
    ZLOG(LS_WARNING) << "camera_stream is nullptr";
    return false;
  }
  return camera->SendSEIMsg(data, length, repeat_count);
}

}  // namespace zelk
