#include "sdk/zcore_control/mrl_room_client.h"

#include <algorithm>
#include <utility>

#include "base/json_helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"

namespace zelk {
namespace {

constexpr char kUnknownUserId[] = "kUnknownUserId";
constexpr char kUnknownStreamId[] = "kUnknownStreamId";
constexpr int kNotJoinedCode = 1281;

}  // namespace

rtc::scoped_refptr<MrlRoomClient> MrlRoomClient::Create() {
  return rtc::scoped_refptr<MrlRoomClient>(new rtc::RefCountedObject<MrlRoomClient>());
}

MrlRoomClient::MrlRoomClient()
    : thread_(rtc::Thread::Current()),
      invoker_(std::make_unique<MrlInvokerHelper>(thread_, "MrlRoomClient")),
      connect_client_(MrlRoomConnect::Create()) {
  ZLOG(LS_INFO) << "MrlRoomClient";
  connect_client_->RegisterNotificationObserver(this);
  connect_client_->RegisterConnectionObserver(this);
}

MrlRoomClient::~MrlRoomClient() {
  ZLOG(LS_INFO) << "~MrlRoomClient";
  WaitClose();
  invoker_.reset();
  room_info_ = nullptr;
  room_ = nullptr;
}

void MrlRoomClient::Post(const rtc::Location& from, std::function<void()> task) {
  if (!invoker_) return;
  if (invoker_->IsCurrent()) {
    task();
    return;
  }
  invoker_->AsyncInvoke(from, std::move(task));
}

void MrlRoomClient::SetRoomState(RoomState state) {
  ZLOG(LS_INFO) << "room state frome " << RoomStateName(state_) << " to " << RoomStateName(state);
  state_ = state;
}

// ---- model access -------------------------------------------------------------

rtc::scoped_refptr<MrlUser> MrlRoomClient::GetUser(const std::string& user_id) const {
  if (!room_) {
    ZLOG(LS_WARNING) << "room_ is nullptr";
    return nullptr;
  }
  return room_->GetUser(user_id);
}

rtc::scoped_refptr<MrlUser> MrlRoomClient::GetLocalUser() const {
  if (!room_) {
    ZLOG(LS_WARNING) << "room is nullptr";
    return nullptr;
  }
  return room_->local_user();
}

bool MrlRoomClient::IsLocalUser(const std::string& user_id) const {
  if (!room_) {
    ZLOG(LS_WARNING) << "room is nullptr";
    return false;
  }
  return room_->IsLocalUser(user_id);
}

MrlUserMap MrlRoomClient::AllRemoteUsers() const {
  if (!room_) {
    ZLOG(LS_WARNING) << "room is nullptr";
    return {};
  }
  return room_->RemoteUsers();
}

// ---- connecting, joining, leaving ---------------------------------------------

void MrlRoomClient::ConnectProxy(const std::string& room_key, const std::string& user_id,
                                 const std::string& node_list, const std::string& token,
                                 const std::string& client_ip, const std::string& canary,
                                 bool kcp_first, int connect_timeout_ms, bool speed_connect) {
  if (!connect_client_) {
    ZLOG(LS_WARNING) << "connect client nullptr";
    return;
  }
  SetRoomState(kConnecting);
  room_ = MrlRoom::Create(room_key);
  room_info_ = MrlRoomInfo::Create(room_key, user_id);
  room_->SetLocalUser(MrlUser::Create(user_id));
  connect_client_->ConnectProxy(node_list, token, client_ip, canary, kcp_first,
                                connect_timeout_ms, speed_connect);
}

void MrlRoomClient::FillRoomBody(MrlRoomRequest* body, const std::string& room_key,
                                 const std::string& user_id) const {
  body->room_id = room_key;
  body->user_id = user_id;
}

std::shared_ptr<MrlJoinRequest> MrlRoomClient::MakeJoinBody(const std::string& room_key,
                                                            const std::string& user_id,
                                                            const MrlJoinOptions& o) const {
  auto body = std::make_shared<MrlJoinRequest>();
  FillRoomBody(body.get(), room_key, user_id);
  body->is_big = o.room_type;
  body->silence = o.silence;
  body->info.extra_info = o.extra_info;
  body->info.create = o.create;
  body->info.sync = o.sync;
  body->info.nickname = o.nickname;
  body->info.device = o.device;
  body->info.version = o.version;
  body->info.custom_token = o.custom_token;
  return body;
}

void MrlRoomClient::JoinRoom(const std::string& room_key, const std::string& user_id,
                             const MrlJoinOptions& options, MrlJoinCallback callback) {
  if (!connect_client_) {
    ZLOG(LS_WARNING) << "connect client nullptr";
    return;
  }
  SetRoomState(kTojoin);
  rtc::scoped_refptr<MrlUser> local = room_ ? room_->local_user() : nullptr;
  if (options.nickname && local) local->nickname = *options.nickname;
  std::shared_ptr<MrlJoinRequest> body = MakeJoinBody(room_key, user_id, options);
  if (local) {
    // What others see of us: the join info without the join switches and
    // the secret.
    Json::Value info(Json::objectValue);
    body->info.ToJson(&info);
    info.removeMember("create");
    info.removeMember("sync");
    info.removeMember("custom_token");
    local->info = JsonValueToString(info);
  }
  connect_client_->JoinRoom(body, [this, room_key, callback](const Json::Value& v, int code) {
    Post(RTC_FROM_HERE, [this, room_key, callback, v, code] {
      OnJoinResult(room_key, callback, v, code);
    });
  });
}

void MrlRoomClient::SyncRoom(const std::string& room_key, const std::string& user_id,
                             const MrlJoinOptions& options, MrlSyncCallback sync_callback,
                             MrlQueryCallback query_callback) {
  if (!connect_client_) {
    ZLOG(LS_WARNING) << "connect client nullptr";
    return;
  }
  SetRoomState(kTojoin);
  connect_client_->SyncRoom(
      MakeJoinBody(room_key, user_id, options),
      [this, room_key, user_id, sync_callback, query_callback](const Json::Value& v, int code) {
        Post(RTC_FROM_HERE, [=] {
          OnSyncResult(room_key, user_id, sync_callback, query_callback, v, code);
        });
      });
}

bool MrlRoomClient::LeaveRoom(const std::string& room_key, const std::string& user_id) {
  if (state_ == kLeaved) {
    ZLOG(LS_INFO) << "already leaved, ignore";
    return false;
  }
  if (!connect_client_) {
    ZLOG(LS_WARNING) << "connect client nullptr";
    return false;
  }
  const RoomState old_state = state_;
  SetRoomState(kLeaved);
  if (room_) room_->Clear();
  room_ = nullptr;
  room_info_ = nullptr;
  if (old_state != kTojoin && old_state != kJoined) {
    OnLeaveRoomComplete(-1);
    return false;
  }
  auto body = std::make_shared<MrlRoomRequest>();
  FillRoomBody(body.get(), room_key, user_id);
  body->timeout_ms = kLeaveTimeoutMs;
  leave_pending_ = true;
  connect_client_->LeaveRoom(body, [this](const Json::Value& v, int code) {
    int rpc_id = -1;
    GetIntFromJsonObject(v, "__rpc_id__", &rpc_id);
    Post(RTC_FROM_HERE, [this, rpc_id, code] {
      ZLOG(LS_INFO) << "leave room callback frome server, error_code: " << code;
      FinishLeave(rpc_id);
    });
  });
  // The signal client sweeps its time-outs once a second, so its answer to a
  // silent node can come up to a second late; the leave ends on time here.
  if (invoker_) {
    invoker_->AsyncInvokeDelayed(
        RTC_FROM_HERE, [this] { FinishLeave(-1); }, kLeaveTimeoutMs, kTaskLeaveTimeout);
  }
  return true;
}

void MrlRoomClient::FinishLeave(int rpc_id) {
  if (!leave_pending_) return;
  leave_pending_ = false;
  OnLeaveRoomComplete(rpc_id);
}

void MrlRoomClient::OnLeaveRoomComplete(int rpc_id) {
  if (connect_client_) {
    connect_client_->Disconnect();
  } else {
    ZLOG(LS_WARNING) << "connect_client_ is nullptr";
  }
  if (observer_) {
    observer_->OnLeaveRoom(rpc_id);
  } else {
    ZLOG(LS_WARNING) << "observer_ is nullptr";
  }
}

void MrlRoomClient::ForcedLeave() {
  SetRoomState(kLeaved);
  if (connect_client_) connect_client_->Disconnect();
  if (room_) room_->Clear();
  room_ = nullptr;
  room_info_ = nullptr;
}

void MrlRoomClient::WaitClose() {
  if (!connect_client_) return;
  ZLOG(LS_INFO) << "go to set connect_client_ nullptr";
  if (invoker_) invoker_->Clear();
  connect_client_->UnRegisterNotificationObserver();
  connect_client_->UnRegisterConnectionObserver();
  connect_client_->Disconnect();
  connect_client_ = nullptr;
  // Answers the connection gave while closing must not run later.
  if (invoker_) invoker_->Clear();
}

// ---- requests that need the room joined -----------------------------------------

void MrlRoomClient::ControlStream(const std::string& room_key, const std::string& user_id,
                                  const std::string& stream_id, std::optional<bool> audio_enable,
                                  std::optional<bool> video_enable, std::optional<int> profile,
                                  MrlControlCallback callback) {
  if (state_ != kJoined) {
    ZLOG(LS_WARNING) << "room don't joined, ignore";
    if (callback) {
      Json::Value v(Json::objectValue);
      v["code"] = kNotJoinedCode;
      v["message"] = "control stream failed for don't joined";
      callback(v, kNotJoinedCode);
    }
    return;
  }
  if (!connect_client_) {
    ZLOG(LS_WARNING) << "connect client nullptr";
    return;
  }
  auto body = std::make_shared<MrlControlStreamRequest>();
  FillRoomBody(body.get(), room_key, user_id);
  body->stream_id = stream_id;
  body->audio_enable = audio_enable;
  body->video_enable = video_enable;
  body->profile = profile;
  body->retries = kControlRetries;
  body->timeout_ms = kControlTimeoutMs;
  connect_client_->ControlStream(body, [this, callback](const Json::Value& v, int code) {
    Post(RTC_FROM_HERE, [this, callback, v, code] {
      if (state_ == kLeaved) {
        ZLOG(LS_INFO) << "already leaved, ignore";
        return;
      }
      if (callback) callback(v, code);
    });
  });
}

void MrlRoomClient::QueryUser(const std::string& room_key, const std::string& user_id,
                              const std::vector<std::string>& ids, MrlQueryCallback callback) {
  if (state_ != kJoined) {
    ZLOG(LS_WARNING) << "room don't joined, ignore";
    if (observer_) {
      observer_->OnRequestError({"room don't joined", kNotJoinedCode}, kRequestQueryUser,
                                kUnknownUserId, kUnknownStreamId);
    } else {
      ZLOG(LS_WARNING) << "observer_ is nullptr";
    }
    return;
  }
  if (!connect_client_) {
    ZLOG(LS_WARNING) << "connect client nullptr";
    return;
  }
  if (ids.empty()) {
    ZLOG(LS_WARNING) << "query_id is empty";
    return;
  }
  for (size_t start = 0; start < ids.size(); start += kQueryChunk) {
    const size_t end = std::min(ids.size(), start + kQueryChunk);
    SendQueryChunk(room_key, user_id, std::vector<std::string>(ids.begin() + start, ids.begin() + end),
                   callback);
  }
}

void MrlRoomClient::SendQueryChunk(const std::string& room_key, const std::string& user_id,
                                   const std::vector<std::string>& ids, MrlQueryCallback callback) {
  auto body = std::make_shared<MrlQueryUserRequest>();
  FillRoomBody(body.get(), room_key, user_id);
  body->query_ids = ids;
  connect_client_->QueryUser(body, [this, room_key, ids, callback](const Json::Value& v, int code) {
    Post(RTC_FROM_HERE, [=] { OnQueryResult(room_key, ids, callback, v, code); });
  });
}

void MrlRoomClient::PublishStream(const std::string& room_key, const std::string& user_id,
                                  const std::string& stream_id, const Json::Value& options,
                                  MrlStreamCallback callback) {
  if (state_ != kJoined) {
    ZLOG(LS_WARNING) << "room don't joined, ignore";
    if (observer_) {
      observer_->OnRequestError({"room don't joined", kNotJoinedCode}, kRequestPublish, user_id,
                                stream_id);
    } else {
      ZLOG(LS_WARNING) << "observer_ is nullptr";
    }
    return;
  }
  if (!connect_client_) {
    ZLOG(LS_WARNING) << "connect client nullptr";
    return;
  }
  auto body = std::make_shared<MrlStreamRequest>();
  FillRoomBody(body.get(), room_key, user_id);
  body->stream_id = stream_id;
  body->options = options;
  connect_client_->PublishStream(
      body, [this, user_id, stream_id, callback](const Json::Value& v, int code) {
        Post(RTC_FROM_HERE, [=] { OnStreamResult(true, user_id, stream_id, callback, v, code); });
      });
}

void MrlRoomClient::SubScribeStream(const std::string& room_key, const std::string& user_id,
                                    const std::string& stream_id, const std::string& publisher_id,
                                    const Json::Value& options, MrlStreamCallback callback) {
  if (state_ != kJoined) {
    ZLOG(LS_WARNING) << "room don't joined, ignore";
    if (observer_) {
      observer_->OnRequestError({"room don't joined", kNotJoinedCode}, kRequestSubscribe,
                                publisher_id, stream_id);
    } else {
      ZLOG(LS_WARNING) << "observer_ is nullptr";
    }
    return;
  }
  if (!connect_client_) {
    ZLOG(LS_WARNING) << "connect client nullptr";
    return;
  }
  auto body = std::make_shared<MrlStreamRequest>();
  FillRoomBody(body.get(), room_key, user_id);
  body->stream_id = stream_id;
  body->options = options;
  connect_client_->SubscribeStream(
      body, [this, publisher_id, stream_id, callback](const Json::Value& v, int code) {
        Post(RTC_FROM_HERE,
             [=] { OnStreamResult(false, publisher_id, stream_id, callback, v, code); });
      });
}

void MrlRoomClient::UnPublishStream(const std::string& room_key, const std::string& user_id,
                                    const std::string& stream_id) {
  if (!ReadyToSend()) return;
  auto body = std::make_shared<MrlStreamRequest>();
  FillRoomBody(body.get(), room_key, user_id);
  body->stream_id = stream_id;
  connect_client_->UnpublishStream(body, LogErrorOnly("un publish stream"));
}

void MrlRoomClient::UnSubscribeStream(const std::string& room_key, const std::string& user_id,
                                      const std::string& stream_id) {
  if (!ReadyToSend()) return;
  auto body = std::make_shared<MrlStreamRequest>();
  FillRoomBody(body.get(), room_key, user_id);
  body->stream_id = stream_id;
  connect_client_->UnsubscribeStream(body, LogErrorOnly("un subscribe stream"));
}

void MrlRoomClient::SendRoomMessage(const std::string& room_key, const std::string& user_id,
                                    const std::string& to, const std::string& msg) {
  // The sender was told the message went: a message that cannot go, or
  // whose request fails (a drop answers it 1281), is reported.
  if (state_ != kJoined || !connect_client_) {
    ZLOG(LS_WARNING) << "room don't joined, ignore";
    if (observer_) {
      observer_->OnRequestError({"room don't joined", kNotJoinedCode}, kRequestSendMessage,
                                user_id, kUnknownStreamId);
    }
    return;
  }
  auto body = std::make_shared<MrlSendMessageRequest>();
  FillRoomBody(body.get(), room_key, user_id);
  body->to = to;
  body->msg = msg;
  connect_client_->SendMessage(body, [this, user_id](const Json::Value& v, int code) {
    if (code == 0) return;
    MrlError error;
    ParseErrorFromJson(&error, v);
    Post(RTC_FROM_HERE, [this, user_id, error] {
      if (state_ == kLeaved) {
        ZLOG(LS_INFO) << "already leaved, ignore";
        return;
      }
      ZLOG(LS_WARNING) << "send message error, code: " << error.code << ", msg: " << error.message;
      if (observer_) observer_->OnRequestError(error, kRequestSendMessage, user_id, kUnknownStreamId);
    });
  });
}

bool MrlRoomClient::ReadyToSend() const {
  if (state_ != kJoined) {
    ZLOG(LS_WARNING) << "room don't joined, ignore";
    return false;
  }
  if (!connect_client_) {
    ZLOG(LS_WARNING) << "connect client nullptr";
    return false;
  }
  return true;
}

MrlRequestCallback MrlRoomClient::LogErrorOnly(const char* what) {
  return [what](const Json::Value& v, int code) {
    if (code == 0) return;
    MrlError error;
    ParseErrorFromJson(&error, v);
    ZLOG(LS_WARNING) << what << " error, code: " << error.code << ", msg: " << error.message;
  };
}

}  // namespace zelk
