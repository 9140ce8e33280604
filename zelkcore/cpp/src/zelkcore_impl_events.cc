// Events of room control, the sniffer and the route probes, turned into the
// application's callbacks. The observer operations run on those
// components' threads: they look at the initialised flag only and leave
// everything else (the join configuration above all) to closures on the
// engine or the notify thread.
#include <memory>
#include <string>
#include <vector>

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "zelkcore_impl.h"
#include "zelkcore_impl_location.h"

namespace zelk {
namespace {

constexpr uint32_t kJoinEvent = rtc::kLogModuleJoin | rtc::kLogModuleEvent;
constexpr int32_t kSnifferErrorCode = 9002;

}  // namespace

void ZELKCoreImpl::OnConnectLost() {
  if (!initialized_.load()) return;
  Notify([](ZELKCoreCallback* cb) { cb->OnConnectionLost(); }, "connection lost", kJoinEvent);
}

void ZELKCoreImpl::OnTryToReConnect() {
  if (!initialized_.load()) return;
  Notify([](ZELKCoreCallback* cb) { cb->OnTryToReconnect(); }, "try to reconnect", kJoinEvent);
}

void ZELKCoreImpl::OnReConnectComplete() {
  if (!initialized_.load()) return;
  Notify([](ZELKCoreCallback* cb) { cb->OnConnectionRecovery(); }, "reconnect complete",
         kJoinEvent);
}

void ZELKCoreImpl::OnError(int32_t code, const std::string& message) {
  PostToEngine(ENGINE_HERE("OnError"), [this, code, message] {
    NotifyError(join_config_.app_id, join_config_.room_internal_Id, join_config_.user_id, code,
                message);
  });
}

void ZELKCoreImpl::OnEnterRoomSucceed(uint32_t elapsed_ms, MrlClient* client) {
  if (!initialized_.load()) return;
  const int32_t elapsed = static_cast<int32_t>(elapsed_ms);
  rtc::scoped_refptr<MrlClient> entered(client);
  PostToEngine(ENGINE_HERE("OnEnterRoomSucceed"), [this, entered, elapsed] {
    // The camera previewed before the room goes out now. Its render stays
    // wired to the source: the stream shows it through the same sink.
    if (pending_.preview && entered) {
      entered->StartLocalStream(0, false, pending_.preview->source, pending_.preview->sink);
      pending_.preview.reset();
    }
    Notify([elapsed](ZELKCoreCallback* cb) { cb->OnEnterRoom(elapsed); },
           "enter room result: " + std::to_string(elapsed), kJoinEvent);
  });
}

void ZELKCoreImpl::OnEnterRoomFailed(const std::string& client_id, int32_t code,
                                     const std::string& message) {
  invoker_->AsyncInvoke<void>(
      ENGINE_HERE("OnEnterRoomFailed"), engine_thread_.get(), [this, client_id, code, message] {
        if (!initialized_.load()) return;
        DestroyEndedRoomClient(client_id);
        NotifyError(join_config_.app_id, join_config_.room_internal_Id, join_config_.user_id, code,
                    message);
        Notify([code](ZELKCoreCallback* cb) { cb->OnEnterRoom(code); },
               "enter room failed, code: " + std::to_string(code) + ", errMsg: " + message,
               kJoinEvent);
      });
}

void ZELKCoreImpl::OnSyncRoom() {
  if (!initialized_.load()) return;
  Notify([](ZELKCoreCallback* cb) { cb->OnSyncRoom(); }, "sync room succeed", kJoinEvent);
}

void ZELKCoreImpl::OnExitRoom(const std::string& client_id, int32_t reason) {
  invoker_->AsyncInvoke<void>(
      ENGINE_HERE("OnExitRoom"), engine_thread_.get(), [this, client_id, reason] {
        if (!initialized_.load()) return;
        DestroyEndedRoomClient(client_id);
        // The room-active flag is the engine thread's: cleared here, not on the
        // notify thread.
        room_active_ = false;
        Notify([reason](ZELKCoreCallback* cb) { cb->OnExitRoom(reason); },
               "OnExitRoom, reason: " + std::to_string(reason), rtc::kLogModuleEvent);
      });
}

void ZELKCoreImpl::DestroyEndedRoomClient(const std::string& client_id) {
  // A room the application left (parked) had its preview reset then, and a
  // preview started since must stay.
  const bool current =
      !client_manager_->IsParked(client_id) && client_manager_->GetClient(client_id);
  client_manager_->DestroyClient(client_id);
  if (!current) return;
  // The camera preview and the screen share lived on the ended room's
  // streams: new ones start and publish again. A preview still waiting for a
  // room has no stream there. A player in the camera's place still plays
  // into its capture: it keeps its place until stopped, and stopping it
  // (also by a new preview) frees the place.
  if (!pending_.preview && !already_player_preview_) already_local_preview_ = false;
  already_screen_capture_ = false;
}

void ZELKCoreImpl::OnQueryUser(const std::vector<std::string>& queried_ids,
                               const std::vector<std::string>& returned_ids) {
  if (!initialized_.load()) return;
  Notify([queried_ids, returned_ids](ZELKCoreCallback* cb) {
    std::vector<const char*> queried, returned;
    for (const std::string& id : queried_ids) queried.push_back(id.c_str());
    for (const std::string& id : returned_ids) returned.push_back(id.c_str());
    cb->OnQueryUser(queried.data(), static_cast<int32_t>(queried.size()), returned.data(),
                    static_cast<int32_t>(returned.size()));
  });
}

void ZELKCoreImpl::OnRoomRecoverFailed(const std::string& client_id, int32_t code,
                                       const std::string& message) {
  invoker_->AsyncInvoke<void>(ENGINE_HERE("OnRoomRecoverFailed"), engine_thread_.get(),
                              [this, client_id, code, message] {
                                if (!initialized_.load()) return;
                                DestroyEndedRoomClient(client_id);
                                NotifyError(join_config_.app_id, join_config_.room_internal_Id,
                                            join_config_.user_id, code, message);
                              });
}

void ZELKCoreImpl::OnRemoteUserEnterRoom(const std::string& /*room_id*/,
                                         const std::string& user_id) {
  if (!initialized_.load()) return;
  Notify([user_id](ZELKCoreCallback* cb) { cb->OnRemoteUserEnterRoom(user_id.c_str()); });
}

void ZELKCoreImpl::OnRemoteUserExitRoom(const std::string& /*room_id*/, const std::string& user_id,
                                        int32_t reason) {
  if (!initialized_.load()) return;
  Notify([user_id, reason](ZELKCoreCallback* cb) {
    cb->OnRemoteUserLeaveRoom(user_id.c_str(), reason);
  });
}

void ZELKCoreImpl::OnFirstAudioFrame(const std::string& user_id) {
  if (!initialized_.load()) return;
  Notify([user_id](ZELKCoreCallback* cb) { cb->OnFirstAudioFrame(user_id.c_str()); });
}

void ZELKCoreImpl::OnFirstVideoFrameDecoded(const std::string& user_id, int32_t stream_type,
                                            int32_t width, int32_t height,
                                            int32_t /*elapsed_ms*/) {
  if (!initialized_.load()) return;
  // A shared screen is the application's sub stream; camera and file
  // streams are its big one.
  const int32_t api_type = stream_type == 1 ? kZELKCoreVideoStreamSub : kZELKCoreVideoStreamBig;
  Notify([user_id, api_type, width, height](ZELKCoreCallback* cb) {
    cb->OnFirstVideoFrameDecoded(user_id.c_str(), api_type, width, height);
  });
}

void ZELKCoreImpl::OnSendFirstLocalVideoFrame(int32_t api_video_stream_type) {
  if (!initialized_.load()) return;
  Notify([api_video_stream_type](
             ZELKCoreCallback* cb) { cb->OnSendFirstLocalVideoFrame(api_video_stream_type); },
         "OnSendFirstLocalVideoFrame, stream_type: " + std::to_string(api_video_stream_type),
         rtc::kLogModuleEvent);
}

void ZELKCoreImpl::OnSendFirstLocalAudioFrame() {
  if (!initialized_.load()) return;
  Notify([](ZELKCoreCallback* cb) { cb->OnSendFirstLocalAudioFrame(); });
}

void ZELKCoreImpl::OnUserVideoAvailable(const std::string& user_id, int32_t stream_type,
                                        bool available) {
  if (!initialized_.load()) return;
  if (stream_type == 0) {
    Notify([user_id, available](ZELKCoreCallback* cb) {
      cb->OnUserVideoAvailable(user_id.c_str(), available);
    });
  } else if (stream_type == 1) {
    Notify([user_id, available](ZELKCoreCallback* cb) {
      cb->OnUserSubStreamAvailable(user_id.c_str(), available);
    });
  }
}

void ZELKCoreImpl::OnUserAudioAvailable(const std::string& user_id, bool available) {
  if (!initialized_.load()) return;
  Notify([user_id, available](ZELKCoreCallback* cb) {
    cb->OnUserAudioAvailable(user_id.c_str(), available);
  });
}

void ZELKCoreImpl::OnControlStreamFailed(const std::string& user_id, int32_t stream_type,
                                         int32_t control_type, bool enable) {
  if (!initialized_.load()) return;
  ZLOG(LS_INFO) << "OnControlStreamFailed: user_id: " << user_id << " stream_type: " << stream_type
                << " control_type: " << control_type << " mute: " << enable;
  const int32_t api_type = ToCoreVideoStreamType(stream_type);
  Notify([user_id, api_type, control_type, enable](ZELKCoreCallback* cb) {
    cb->OnControlStreamFailed(user_id.c_str(), api_type, control_type, enable);
  });
}

void ZELKCoreImpl::OnRecvCustomCmdMsg(const std::string& user_id, int32_t command_id, int32_t seq,
                                      const std::string& text, int32_t length) {
  if (!initialized_.load()) return;
  Notify([user_id, command_id, seq, text, length](ZELKCoreCallback* cb) {
    cb->OnRecvCustomCmdMsg(user_id.c_str(), command_id, seq, text.c_str(), length);
  });
}

void ZELKCoreImpl::OnRecvSEIMsg(const std::string& user_id, const std::string& message,
                                int32_t length) {
  if (!initialized_.load()) return;
  Notify([user_id, message, length](ZELKCoreCallback* cb) {
    cb->OnRecvSEIMsg(user_id.c_str(), message.c_str(), length);
  });
}

void ZELKCoreImpl::OnVideoSwitch(const std::string& user_id, bool enabled, bool is_local) {
  if (!initialized_.load()) return;
  if (is_local) {
    Notify([enabled](ZELKCoreCallback* cb) { cb->OnLocalVideoFallback(!enabled); });
  } else {
    Notify([user_id, enabled](ZELKCoreCallback* cb) {
      cb->OnRemoteVideoFallback(user_id.c_str(), !enabled);
    });
  }
}

void ZELKCoreImpl::OnSnifferFailed(MrlSniffer* /*sniffer*/, int32_t /*code*/,
                                   const std::string& message, const std::string& server) {
  // Sniffer failures are reported to the service only, whatever the state.
  invoker_->AsyncInvoke<void>(
      ENGINE_HERE("OnSnifferFailed"), engine_thread_.get(), [this, message, server] {
        if (!error_reporter_) return;
        error_reporter_->ReportError(join_config_.app_id, join_config_.room_internal_Id,
                                     join_config_.user_id, kSnifferErrorCode, message, server);
      });
}

void ZELKCoreImpl::OnSnifferCompleted(MrlSniffer* /*sniffer*/, const std::string& /*result*/) {}

void ZELKCoreImpl::OnNetProbeResult(const std::string& /*ip*/, const std::string& report) {
  auto send = [this, report] {
    if (!initialized_.load() || !report_status_manager_) return;
    report_status_manager_->stats_bean()->SendWithCallId(report);
  };
  if (engine_thread_->IsCurrent()) {
    send();
    return;
  }
  invoker_->AsyncInvoke<void>(ENGINE_HERE("OnNetProbeResult"), engine_thread_.get(), send);
}

}  // namespace zelk
