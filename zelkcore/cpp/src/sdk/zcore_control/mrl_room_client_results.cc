// Request results and the room synchronisation rules of MrlRoomClient.
#include <algorithm>

#include "base/json_helpers.h"
#include "rtc_base/logging.h"
#include "sdk/sdk_base/mrl_common.h"
#include "sdk/zcore_control/mrl_room_client.h"
#include "sdk/zcore_control/signal_body/mrl_result_body.h"

namespace zelk {
namespace {

constexpr char kUnknownUserId[] = "kUnknownUserId";
constexpr char kUnknownStreamId[] = "kUnknownStreamId";
constexpr int kNoLinkCode = 1281;
constexpr char kNoLinkMessage[] = "mpc no connected";

int RpcId(const Json::Value& v) {
  int id = -1;
  GetIntFromJsonObject(v, "__rpc_id__", &id);
  return id;
}

}  // namespace

// ---- the room model -------------------------------------------------------------

rtc::scoped_refptr<MrlUser> MrlRoomClient::AddNewRemoteUser(const std::string& room_id,
                                                            const std::string& user_id,
                                                            const std::string& info) {
  rtc::scoped_refptr<MrlUser> user = MrlUser::Create(user_id);
  user->info = info;
  room_->AddRemoteUser(user, true);
  if (observer_) {
    observer_->OnUserJoined(room_id, user);
  } else {
    ZLOG(LS_WARNING) << "observer_ is nullptr";
  }
  return user;
}

rtc::scoped_refptr<MrlUser> MrlRoomClient::UpdateJoinUser(const MrlUserBody& record) {
  if (!room_) {
    ZLOG(LS_WARNING) << "room_ is nullptr";
    return nullptr;
  }
  rtc::scoped_refptr<MrlUser> user = GetUser(record.user_id);
  const bool is_new = !user;
  if (is_new) {
    user = MrlUser::Create(record.user_id);
    room_->AddRemoteUser(user, true);
  }
  for (const MrlStreamBody& stream : record.streams) {
    user->SetStreamInfo(stream.stream_id, stream.params_json);
  }
  user->info = record.info;
  if (is_new) {
    if (observer_) {
      observer_->OnUserJoined(record.room_id, user);
    } else {
      ZLOG(LS_WARNING) << "observer_ is nullptr";
    }
  }
  return user;
}

MrlUserList MrlRoomClient::UpdateJoinUsers(const std::vector<MrlUserBody>& records) {
  MrlUserList users;
  for (const MrlUserBody& record : records) {
    rtc::scoped_refptr<MrlUser> user = UpdateJoinUser(record);
    if (user) users.push_back(user);
  }
  return users;
}

void MrlRoomClient::CheckStreamsDiff(const std::string& room_id, const std::string& user_id,
                                     const MrlUser& user, const MrlUserBody& record) {
  std::vector<std::string> gone;
  for (const auto& stream : user.streams()) {
    const std::string id = stream->GetStreamId();
    const bool listed = std::any_of(record.streams.begin(), record.streams.end(),
                                    [&](const MrlStreamBody& s) { return s.stream_id == id; });
    if (!listed) gone.push_back(id);
  }
  if (gone.empty()) return;
  if (observer_) {
    observer_->OnParticipantUnpublished(room_id, user_id, gone);
  } else {
    ZLOG(LS_WARNING) << "observer_ is nullptr";
  }
}

std::vector<std::string> MrlRoomClient::CheckJoinUserDiff(const MrlUserMap& snapshot,
                                                          const std::vector<MrlUserBody>& records,
                                                          bool big_room) {
  std::vector<std::string> unsettled;
  if (!room_) {
    ZLOG(LS_WARNING) << "room_ is nullptr";
    return unsettled;
  }
  const std::string room_id = room_->id();
  for (const auto& [user_id, user] : snapshot) {
    bool listed = false;
    for (const MrlUserBody& record : records) {
      if (record.user_id != user_id) continue;
      listed = true;
      CheckStreamsDiff(room_id, user_id, *user, record);
    }
    if (listed) continue;
    if (!big_room || user->AllStreamsStopped()) {
      if (observer_) observer_->OnPeerLeaveRoom(room_id, user_id);
      room_->RemoveUser(user_id, false);
    } else {
      unsettled.push_back(user_id);
    }
  }
  return unsettled;
}

void MrlRoomClient::CheckJoinUserDiffByIds(const std::vector<std::string>& ids,
                                           const std::vector<MrlUserBody>& records) {
  if (!room_) {
    ZLOG(LS_WARNING) << "room_ is nullptr";
    return;
  }
  const std::string room_id = room_->id();
  const MrlUserMap remote = room_->RemoteUsers();
  for (const std::string& id : ids) {
    auto it = remote.find(id);
    if (it == remote.end()) continue;
    bool listed = false;
    for (const MrlUserBody& record : records) {
      if (record.user_id != id) continue;
      listed = true;
      CheckStreamsDiff(room_id, id, *it->second, record);
    }
    if (!listed) {
      if (observer_) observer_->OnPeerLeaveRoom(room_id, id);
      room_->RemoveUser(id, false);
    }
  }
}

// ---- results --------------------------------------------------------------------

void MrlRoomClient::OnJoinResult(const std::string& room_key, MrlJoinCallback callback,
                                 const Json::Value& v, int code) {
  if (state_ == kLeaved) {
    ZLOG(LS_INFO) << "already leaved, ignore";
    return;
  }
  ZLOG(LS_INFO) << "on join room result";
  if (code != 0) {
    MrlError error;
    ParseErrorFromJson(&error, v);
    ZLOG(LS_WARNING) << "join room signal error, go to leave, errMsg: " << error.message;
    ForcedLeave();
    if (observer_) {
      observer_->OnRequestError(error, kRequestJoinRoom, kUnknownUserId, kUnknownStreamId);
    }
    return;
  }
  SetRoomState(kJoined);
  MrlJoinResult result;
  result.FromJson(v);
  if (!room_info_ || !room_) {
    ZLOG(LS_WARNING) << "room_info_ is nullptr";
    return;
  }
  room_info_->Update(result);
  if (observer_) observer_->OnEnterRoom(room_info_->call_id, room_info_->session_id, RpcId(v));
  MrlUserList users = UpdateJoinUsers(result.users);
  if (callback) callback(room_key, users, room_info_);
}

void MrlRoomClient::OnSyncResult(const std::string& room_key, const std::string& user_id,
                                 MrlSyncCallback sync_callback, MrlQueryCallback query_callback,
                                 const Json::Value& v, int code) {
  if (state_ == kLeaved) {
    ZLOG(LS_INFO) << "already leaved, ignore";
    return;
  }
  if (code != 0) {
    MrlError error;
    ParseErrorFromJson(&error, v);
    if (error.code == kNoLinkCode && error.message == kNoLinkMessage) {
      // The owner syncs again after the next reconnection.
      ZLOG(LS_INFO) << "sync room failed due disconenct, code: " << error.code
                    << ", msg: " << error.message;
      return;
    }
    ZLOG(LS_WARNING) << "sync room error: code: " << error.code << ", msg:" << error.message;
    ForcedLeave();
    if (observer_) {
      observer_->OnRequestError(error, kRequestSyncRoom, kUnknownUserId, kUnknownStreamId);
    } else {
      ZLOG(LS_WARNING) << "observer_ is nullptr";
    }
    return;
  }
  SetRoomState(kJoined);
  if (!room_ || !room_info_) {
    ZLOG(LS_WARNING) << "room is nullptr";
    return;
  }
  ZLOG(LS_INFO) << "sync room succeed";
  MrlJoinResult result;
  result.FromJson(v);
  room_info_->Update(result);
  const bool big_room = room_info_->is_big == 1;
  std::vector<std::string> unsettled =
      CheckJoinUserDiff(room_->RemoteUsers(), result.users, big_room);
  if (big_room && !unsettled.empty()) QueryUser(room_key, user_id, unsettled, query_callback);
  MrlUserList users = UpdateJoinUsers(result.users);
  if (sync_callback) {
    sync_callback(room_key, room_info_->call_id, users, result.streams, room_info_);
  }
}

void MrlRoomClient::OnQueryResult(const std::string& room_key, const std::vector<std::string>& ids,
                                  MrlQueryCallback callback, const Json::Value& v, int code) {
  if (state_ == kLeaved) {
    ZLOG(LS_INFO) << "already leaved, ignore";
    return;
  }
  MrlUserList users;
  if (code != 0) {
    MrlError error;
    ParseErrorFromJson(&error, v);
    ZLOG(LS_WARNING) << "query user error, code: " << error.code << ", msg: " << error.message;
    if (observer_) {
      observer_->OnRequestError(error, kRequestQueryUser, kUnknownUserId, kUnknownStreamId);
    }
  } else {
    MrlQueryUserResult result;
    result.FromJson(v);
    CheckJoinUserDiffByIds(result.query_ids, result.users);
    users = UpdateJoinUsers(result.users);
  }
  if (callback) callback(room_key, ids, users);
}

void MrlRoomClient::OnStreamResult(bool publish, const std::string& user_id,
                                   const std::string& stream_id, MrlStreamCallback callback,
                                   const Json::Value& v, int code) {
  if (state_ == kLeaved) {
    ZLOG(LS_INFO) << "already leaved, ignore";
    return;
  }
  if (code != 0) {
    MrlError error;
    ParseErrorFromJson(&error, v);
    if (publish) {
      ZLOG(LS_WARNING) << "publish stream error, code=" << error.code << ", msg=" << error.message;
    } else {
      ZLOG(LS_WARNING) << "subscribe stream error, code = " << error.code
                       << ", message = " << error.message;
    }
    if (observer_) {
      observer_->OnRequestError(error, publish ? kRequestPublish : kRequestSubscribe, user_id,
                                stream_id);
    }
    return;
  }
  std::string answer;
  GetStringFromJsonObject(v, "sdpAnswer", &answer);
  rtc::scoped_refptr<MrlStreamInterface> stream;
  if (rtc::scoped_refptr<MrlUser> user = room_ ? room_->GetUser(user_id) : nullptr) {
    stream = user->GetStream(stream_id);
  }
  if (callback) callback(stream, answer, v);
}

}  // namespace zelk
