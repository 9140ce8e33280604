// MrlClient: room events, the mapping of request errors to engine codes,
// stream recovery with the ICE reconnect timer, and the stream events that
// go through to the engine.
#include <cctype>
#include <utility>

#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_control/mrl_client.h"
#include "sdk/zcore_control/mrl_request_type.h"
#include "sdk/zcore_webrtc/mrl_connection_state.h"

namespace zelk {
namespace {

// This and the next two are codes that come in with a failed request; the negative ones after them
// are what the engine is given.
constexpr int kTimeoutCode = 1281;
// Also raised by the client itself: OnIceReconnectFailed feeds it to FilterError when a stream's
// retries have run out.
constexpr int kReconnectFailedCode = 771;
constexpr int kUnpublishedCode = 10;
// The engine gets this for any failed join, while the request's own code goes into the action
// report.
constexpr int kJoinFailed = -3301;
constexpr int kTimeoutError = -3304;
constexpr int kCode771Error = -3305;
constexpr int kOtherError = -9999;
// The leave reasons go to EndRoomByServer for the "leaveRoom" action. They are separate from the
// exit reasons of MrlClientObserver, which are passed beside them for the engine.
constexpr int kLeaveReasonEvicted = 1;
constexpr int kLeaveReasonRoomClosed = 2;
// One id serves the retry tasks of all streams; the ids captured in a task tell which stream it is
// for.
constexpr uint32_t kIceRetryTaskId = 1;

// Reasons of the reconnect timer.
constexpr int kReasonServerStreamDisconnected = MrlIceReconnectedTimer::kServerStreamDisconnected;
constexpr int kReasonFilterError = MrlIceReconnectedTimer::kFilterError;
constexpr int kReasonConnectStateFailed = MrlIceReconnectedTimer::kConnectStateFailed;

}  // namespace

// ---- request errors ---------------------------------------------------------------

void MrlClient::OnRequestError(const MrlError& error, int request_type,
                               const std::string& user_id, const std::string& stream_id) {
  FilterError(error.code, error.message, request_type, user_id, stream_id);
}

// Sorts by request type first and by code second. Sync, join, publish and subscribe have their own
// handling and return; other types leave the switch and become an engine error. There 1281 gives
// -3304, 771 gives -3305 and any other code, say 5, gives -9999.
void MrlClient::FilterError(int code, const std::string& message, int request_type,
                            const std::string& user_id, const std::string& stream_id) {
  ZLOG(LS_ERROR) << "### " << code << ", method:" << request_type << ", msg:" << message
                 << ", user_id:" << user_id << ", stream_id: " << stream_id;
  switch (request_type) {
    case kRequestSyncRoom:
      RecoverFailed(message);
      return;
    case kRequestJoinRoom:
      // Reset comes before the observer call, since the engine may enter a room again from inside
      // it; a reset afterwards would wipe the state of that new entry.
      ResetState();
      if (action_utils_) action_utils_->SendJoinRoomAction(code, join_start_ms_, 0, -1);
      if (!client_observer_) {
        ZLOG(LS_WARNING) << "client_observer_ is nullptr";
        return;
      }
      client_observer_->OnEnterRoomFailed(client_id_, kJoinFailed, message);
      return;
    case kRequestPublish:
    case kRequestSubscribe: {
      // An error can arrive after its stream was removed. Looking the stream up first keeps a dead
      // id out of the retry timer.
      rtc::scoped_refptr<MrlStream> stream = FindStreamByStreamId(user_id, stream_id);
      if (!stream) {
        ZLOG(LS_WARNING) << "stream no found";
        return;
      }
      // Only a subscription reads this code as a withdrawal. The same code on a publish request
      // goes to the retry below like any other.
      if (request_type == kRequestSubscribe && code == kUnpublishedCode) {
        // The publisher withdrew the stream.
        OnParticipantUnpublished(stream->room_id(), stream->user_id(), {stream_id});
        return;
      }
      // The engine is not told yet. It hears of the failure only if the retries run out, through
      // OnIceReconnectFailed.
      StartReconnect(user_id, stream_id, kReasonFilterError);
      return;
    }
    default:
      break;
  }
  std::string text = message;
  int engine_code = kOtherError;
  if (code == kReconnectFailedCode) {
    engine_code = kCode771Error;
  } else if (code == kTimeoutCode) {
    engine_code = kTimeoutError;
    // The request's name goes in front, because a timeout message alone would not tell the engine
    // which request got no answer.
    text = std::string(RequestTypeName(request_type)) + " " + message;
  }
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  client_observer_->OnError(engine_code, text);
}

rtc::scoped_refptr<MrlStream> MrlClient::FindStreamByStreamId(const std::string& user_id,
                                                              const std::string& stream_id) const {
  if (!room_client_) return nullptr;
  rtc::scoped_refptr<MrlUser> user = room_client_->GetUser(user_id);
  if (!user) {
    ZLOG(LS_WARNING) << "user_id: " << user_id << " no found";
    return nullptr;
  }
  // Wraps the plain pointer in a new counted reference, so the stream stays alive for the caller
  // even if the user drops it meanwhile. A record that is not a room stream becomes null here.
  return rtc::scoped_refptr<MrlStream>(AsStream(user->GetStream(stream_id)));
}

// ---- users and the room ------------------------------------------------------------

void MrlClient::OnUserJoined(const std::string& room_id, rtc::scoped_refptr<MrlUser> user) {
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  // A missing user is still announced, with an empty id, and not dropped.
  client_observer_->OnRemoteUserEnterRoom(room_id, user ? user->id() : std::string());
}

// Splits a message into command id and text. The first byte is cast to unsigned char before
// isdigit, which is undefined for negative values such as the bytes of non-ASCII text where char
// is signed.
void MrlClient::OnMessage(const std::string& room_id, const std::string& user_id,
                          const std::string&, const std::string& msg, int seq) {
  if (room_id != join_config_.room_internal_Id) {
    ZLOG(LS_WARNING) << "room_id is not equal, room_id: " << room_id
                     << ", join_config_->room_internal_Id: " << join_config_.room_internal_Id;
    return;
  }
  // Anyone in the room writes this: the command id must be there.
  if (msg.empty() || !std::isdigit(static_cast<unsigned char>(msg[0]))) {
    ZLOG(LS_WARNING) << "custom message without command id, from: " << user_id;
    return;
  }
  // Just one digit is read, shifted by one: "3hello" gives id 4 and "hello", and "12a" gives id 2
  // and "2a". A lone "7" gives id 8 with an empty text, as substr(1) is valid on a string of
  // length one.
  const int cmd_id = (msg[0] - '0') + 1;
  const std::string text = msg.substr(1);
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  // The length counts bytes, not characters, and no longer includes the digit.
  client_observer_->OnRecvCustomCmdMsg(user_id, cmd_id, seq, text,
                                       static_cast<int32_t>(text.size()));
}

// Takes down a remote user's streams in two passes, closing them all before the user's lists are
// emptied, and tells the engine last, so a callback from there finds no streams left. The user's
// record itself is not removed here.
void MrlClient::RemoveUserStreams(const std::string& room_id, const std::string& user_id,
                                  int reason) {
  rtc::scoped_refptr<MrlUser> user = room_client_ ? room_client_->GetUser(user_id) : nullptr;
  if (!user) {
    ZLOG(LS_WARNING) << "user_id:" << user_id << " " << "no being";
    return;
  }
  // A copy: closing may change the list.
  auto streams = user->streams();
  for (const auto& stream : streams) {
    // The pending retry goes first; otherwise the timer could try to restart a stream that is
    // being closed.
    RemoveFromRetries(stream->GetStreamId(), true);
    stream->Close();
    stream->Destroy();
  }
  for (const auto& stream : streams) user->RemoveStream(stream->GetStreamId());
  // The infos are a list of their own, copied too because RemoveStreamInfo changes the original
  // during the loop.
  auto infos = user->stream_infos();
  for (const auto& info : infos) user->RemoveStreamInfo(info.stream_id);
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return;
  }
  client_observer_->OnRemoteUserExitRoom(room_id, user_id, reason);
}

void MrlClient::OnPeerLeaveRoom(const std::string& room_id, const std::string& user_id) {
  RemoveUserStreams(room_id, user_id, MrlClientObserver::kRemoteLeft);
}

void MrlClient::OnEvicted(const std::string& room_id, bool is_local,
                          rtc::scoped_refptr<MrlUser> user) {
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return;
  }
  if (!user) {
    ZLOG(LS_WARNING) << "user is nullptr";
    return;
  }
  // Eviction of the local user ends the whole room, so there is no need to go through single
  // streams; for anybody else only that user's streams go.
  if (is_local) {
    EndRoomByServer(kLeaveReasonEvicted, MrlClientObserver::kExitEvicted);
    return;
  }
  RemoveUserStreams(room_id, user->id(), MrlClientObserver::kRemoteEvicted);
}

void MrlClient::OnUserRejoined(const std::string& info) {
  ZLOG(LS_INFO) << "OnUserRejoined, info: " << info;
  // Handled exactly as an eviction of the local user, with the same two reasons, so the engine
  // can't tell the two apart.
  EndRoomByServer(kLeaveReasonEvicted, MrlClientObserver::kExitEvicted);
}

void MrlClient::OnSessionClosed() {
  ZLOG(LS_INFO) << "receive session close from server";
  SendSyncRoomSignal();
}

void MrlClient::OnRoomClosed(const std::string& reason) {
  ZLOG(LS_INFO) << "OnRoomClosed, reason: " << reason;
  EndRoomByServer(kLeaveReasonRoomClosed, MrlClientObserver::kExitRoomClosed);
}

void MrlClient::OnStreamDisconnected(const std::string& user_id, const std::string& stream_id) {
  // The retry entry holds only ids, so the stream's existence is checked before it is added.
  if (!FindStreamByStreamId(user_id, stream_id)) {
    ZLOG(LS_WARNING) << "stream: " << stream_id << " no found";
    return;
  }
  StartReconnect(user_id, stream_id, kReasonServerStreamDisconnected);
}

void MrlClient::OnRebuildMediaRelation(const std::string&, const std::string&) {
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return;
  }
  // After leaving, nothing may be published or subscribed again, even if the server's event comes
  // late.
  if (room_client_->IsLeaved()) {
    ZLOG(LS_WARNING) << "room already leaved";
    return;
  }
  if (rtc::scoped_refptr<MrlUser> local = room_client_->GetLocalUser()) {
    // Copied, so that unpublishing and publishing can't change the list under the loop.
    auto streams = local->streams();
    for (const auto& s : streams) {
      MrlStream* stream = AsStream(s);
      // A stream that was stopped on purpose must not come back through a rebuild.
      if (!stream || stream->IsStopped()) continue;
      // The rebuild replaces any waiting retry; left in place, the timer would restart the renewed
      // stream a second time.
      RemoveFromRetries(stream->GetStreamId(), true);
      stream->UnPublish();
      stream->Publish();
    }
  }
  for (const rtc::scoped_refptr<MrlStream>& stream : AllRemoteStreams()) {
    if (stream->IsStopped()) continue;
    RemoveFromRetries(stream->GetStreamId(), true);
    stream->ReStartStream();
  }
}

// ---- recovery -------------------------------------------------------------------------

void MrlClient::RemoveFromRetries(const std::string& stream_id, bool with_count) {
  // Tolerates a missing timer, so streams can be cleaned up whether or not retries are running.
  if (ice_reconnect_timer_) ice_reconnect_timer_->RemoveReconnectStream(stream_id, with_count);
}

void MrlClient::StartReconnect(const std::string& user_id, const std::string& stream_id,
                               int reason) {
  if (!ice_reconnect_timer_) {
    ZLOG(LS_WARNING) << "ice_reconnect_timer_ is nullptr";
    return;
  }
  // Entered first, then set going: ContinueReconnect is given only the stream id, so the timer
  // must already know the user and reason behind it.
  ice_reconnect_timer_->AddReconnectStream(user_id, stream_id, reason);
  ice_reconnect_timer_->ContinueReconnect(stream_id);
}

void MrlClient::OnIceReconnect(const std::string& user_id, const std::string& stream_id,
                               int32_t attempt) {
  // The ids are copied into the task, as the caller's strings may be gone when it runs.
  // IsReconnecting is asked at that moment, so a stream that connected or was removed during the
  // wait is left alone.
  auto task = [this, user_id, stream_id] {
    // The timer goes with the room: a retry of a room left finds none.
    if (!ice_reconnect_timer_ || !ice_reconnect_timer_->IsReconnecting(stream_id)) return;
    if (!IsRoomJoined()) {
      // No restart is possible before the room is joined, so the timer is asked to carry on and
      // the stream keeps its place among the retries.
      ice_reconnect_timer_->ContinueReconnect(stream_id);
      return;
    }
    ZLOG(LS_ERROR) << "check already room joined, direct to ReStartStream";
    // Taken out before the restart, so that a new failure during it can enter the stream again.
    ice_reconnect_timer_->RemoveReconnectStream(stream_id, false);
    ReStartStream(user_id, stream_id);
  };
  // Attempt 1 gets 0 ms and attempt 2 gets 3000. Even the zero delay goes through the invoker, so
  // the order of work is the same for all attempts.
  const uint32_t delay_ms = attempt <= 1 ? 0 : kIceRetryIntervalMs;
  invoker_->AsyncInvokeDelayed(RTC_FROM_HERE, std::move(task), delay_ms, kIceRetryTaskId);
}

void MrlClient::OnIceReconnectFailed(const std::string& user_id, const std::string& stream_id) {
  // Reuses the error mapping: this request type has no case of its own in FilterError, so code 771
  // reaches the engine as -3305.
  FilterError(kReconnectFailedCode, "stream reconnect failed", kRequestOnIceTimeOut, user_id,
              stream_id);
}

void MrlClient::ReStartStream(const std::string& user_id, const std::string& stream_id) {
  rtc::scoped_refptr<MrlStream> stream = FindStreamByStreamId(user_id, stream_id);
  if (!stream) {
    ZLOG(LS_WARNING) << "stream is nullptr";
    return;
  }
  stream->ReStartStream();
}

void MrlClient::CheckLocalStreamNeedRestart(const std::vector<std::string>& stream_ids) {
  if (!IsRoomJoined()) return;
  rtc::scoped_refptr<MrlUser> local = room_client_->GetLocalUser();
  if (!local) {
    ZLOG(LS_WARNING) << "local user is nullptr";
    return;
  }
  auto streams = local->streams();
  for (const auto& s : streams) {
    MrlStream* stream = AsStream(s);
    if (!stream || stream->IsStopped()) continue;
    const std::string id = stream->GetStreamId();
    // A stream already waiting in the timer is restarted from there; doing it here as well would
    // restart it twice.
    if (ice_reconnect_timer_ && ice_reconnect_timer_->IsReconnecting(id)) continue;
    bool known = false;
    // With running local streams a and b and a list holding only a, b is unknown and gets
    // restarted while a is left running.
    for (const std::string& s_id : stream_ids) known = known || s_id == id;
    if (!known) ReStartStream(local->id(), id);
  }
}

void MrlClient::CheckReconnectIce() {
  if (!IsRoomJoined()) {
    ZLOG(LS_WARNING) << "room don't joined";
    return;
  }
  if (!ice_reconnect_timer_) {
    ZLOG(LS_WARNING) << "ice_reconnect_timer_ is nullptr";
    return;
  }
  // A copy, because the loop removes entries from the timer as it goes. The key is the stream id
  // and the value the user id, the reverse of the argument order of ReStartStream.
  const std::map<std::string, std::string> streams = ice_reconnect_timer_->reconnecting_streams();
  for (const auto& [stream_id, user_id] : streams) {
    RemoveFromRetries(stream_id, true);
    ReStartStream(user_id, stream_id);
  }
}

void MrlClient::OnConnectionStateChanged(const std::string& user_id, const std::string& stream_id,
                                         bool is_local, ConnectionState state,
                                         const std::string& remote_address) {
  ZLOG(LS_INFO) << "MrlClient(stream_id:" << stream_id
                << ") conn state : " << ConnectionStateName(static_cast<int>(state));
  Json::Value options(Json::objectValue);
  if (!is_local) options["remote_id"] = user_id;
  options["stream"] = stream_id;
  // The direction of the media: 1 for a stream being sent, 2 for one being received. Only a
  // received one carries the remote user's id.
  options["flow"] = is_local ? 1 : 2;
  switch (state) {
    case ConnectionState::kFailed:
      if (action_utils_) {
        action_utils_->SendActionFailure("mediaChannelDisconnect", options, 0, Json::Value());
      }
      StartReconnect(user_id, stream_id, kReasonConnectStateFailed);
      break;
    // No retry here: in WebRTC a disconnected transport may recover by itself, and if it doesn't,
    // the failed state follows and starts one.
    case ConnectionState::kDisconnected:
      if (action_utils_) {
        action_utils_->SendActionSuccess("mediaChannelDisconnect", options, Json::Value());
      }
      break;
    case ConnectionState::kConnected:
      options["msip"] = remote_address;
      if (action_utils_) {
        action_utils_->SendActionSuccess("mediaChannelConnect", options, Json::Value());
      }
      // The connection is up, so a retry still waiting would only tear it down again.
      RemoveFromRetries(stream_id, true);
      break;
    default:
      break;
  }
}

void MrlClient::OnControlStream(const std::string& user_id, const std::string& stream_id,
                                int32_t stream_type, bool audio_enable, bool video_enable,
                                int32_t video_profile, bool audio_changed, bool video_changed,
                                bool profile_changed, int32_t audio_seq, int32_t video_seq,
                                int32_t profile_seq) {
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return;
  }
  // The answer comes later, so the handler keeps ids and not the stream, and looks the stream up
  // again; one removed in between is simply not found.
  auto handler = [this, user_id, stream_id, stream_type, audio_enable, video_enable,
                  audio_changed, video_changed, profile_changed, audio_seq, video_seq,
                  profile_seq](const Json::Value& result, int code) {
    if (code != 0) {
      rtc::scoped_refptr<MrlStream> stream =
          room_client_ ? FindStreamByStreamId(user_id, stream_id) : nullptr;
      // The stream decides, from the sequence numbers, whether the refused change is rolled back.
      // The engine is told only when it returns true.
      if (stream && stream->FallbackControl(audio_changed, video_changed, profile_changed,
                                            audio_seq, video_seq, profile_seq)) {
        if (client_observer_) {
          // The flag is inverted to give the state that holds after the rollback: a refused
          // request to turn audio off has audio_enable false and is reported as true.
          if (audio_changed) {
            client_observer_->OnControlStreamFailed(user_id, stream_type,
                                                    MrlClientObserver::kControlAudio,
                                                    !audio_enable);
          }
          if (video_changed) {
            client_observer_->OnControlStreamFailed(user_id, stream_type,
                                                    MrlClientObserver::kControlVideo,
                                                    !video_enable);
          }
        } else {
          ZLOG(LS_WARNING) << "client_observer_ is nullptr";
        }
      }
    }
    if (!action_utils_) return;
    Json::Value options(Json::objectValue);
    options["stream"] = stream_id;
    options["type"] = 0;
    auto report = [&](const char* name) {
      if (code == 0) {
        action_utils_->SendActionSuccess(name, options, result);
      } else {
        action_utils_->SendActionFailure(name, options, -1, result);
      }
    };
    // One request may change both, giving two actions. A change of the profile alone gives none.
    if (audio_changed) report(audio_enable ? "audioEnable" : "audioDisable");
    if (video_changed) report(video_enable ? "videoEnable" : "videoDisable");
  };
  room_client_->ControlStream(join_config_.room_internal_Id, user_id, stream_id, audio_enable,
                              video_enable, video_profile, handler);
}

// ---- stream events to the engine ----------------------------------------------------------

bool MrlClient::CanForward() const {
  // True guarantees that both the room client and the observer exist, so the forwarding methods
  // below use the observer without another test. Events that still arrive after leaving are
  // dropped here.
  if (!room_client_) {
    ZLOG(LS_WARNING) << "room_client is nullptr";
    return false;
  }
  if (room_client_->IsLeaved()) {
    ZLOG(LS_WARNING) << "room already leaved";
    return false;
  }
  if (!client_observer_) {
    ZLOG(LS_WARNING) << "client_observer_ is nullptr";
    return false;
  }
  return true;
}

void MrlClient::OnFirstAudioFrame(const std::string& user_id) {
  if (CanForward()) client_observer_->OnFirstAudioFrame(user_id);
}

void MrlClient::OnFirstVideoFrameDecoded(const std::string& user_id, int32_t stream_type,
                                         int32_t width, int32_t height, int32_t elapsed_ms) {
  if (CanForward()) {
    client_observer_->OnFirstVideoFrameDecoded(user_id, stream_type, width, height, elapsed_ms);
  }
}

void MrlClient::OnSendFirstLocalVideoFrame(int32_t stream_type, int32_t profile) {
  if (!CanForward()) return;
  // Stream type 1 becomes 2 whatever its profile; stream type 0 with profile 0 becomes 1;
  // everything else, such as type 0 with profile 1, stays 0.
  int api_type = 0;
  if (stream_type == 1) {
    api_type = 2;
  } else if (stream_type == 0 && profile == 0) {
    api_type = 1;
  }
  client_observer_->OnSendFirstLocalVideoFrame(api_type);
}

void MrlClient::OnSendFirstLocalAudioFrame() {
  if (CanForward()) client_observer_->OnSendFirstLocalAudioFrame();
}

void MrlClient::OnUserVideoAvailable(const std::string& user_id, int32_t stream_type,
                                     bool available) {
  // The stream type goes through as it is, without the conversion that the first local frame gets.
  if (CanForward()) client_observer_->OnUserVideoAvailable(user_id, stream_type, available);
}

void MrlClient::OnUserAudioAvailable(const std::string& user_id, bool available) {
  if (CanForward()) client_observer_->OnUserAudioAvailable(user_id, available);
}

void MrlClient::OnRecvSEIMsg(const std::string& user_id, const std::string& message,
                             int32_t length) {
  if (CanForward()) client_observer_->OnRecvSEIMsg(user_id, message, length);
}

void MrlClient::OnVideoSwitch(const std::string& user_id, bool enabled, bool is_local) {
  if (CanForward()) client_observer_->OnVideoSwitch(user_id, enabled, is_local);
}

}  // namespace zelk
