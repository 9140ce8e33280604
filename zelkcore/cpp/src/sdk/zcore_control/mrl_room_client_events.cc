// Server notifications and connection events of MrlRoomClient. Each handler
// is called on the connection's thread and moves itself to thread_ first.
#include "base/json_helpers.h"
#include "rtc_base/logging.h"
#include "sdk/zcore_control/mrl_room_client.h"
#include "sdk/zcore_control/signal_body/mrl_notice_body.h"

namespace zelk {
namespace {

std::string ReadString(const Json::Value& params, const char* key) {
  std::string out;
  GetStringFromJsonObject(params, key, &out);
  return out;
}

}  // namespace

bool MrlRoomClient::CheckJoined() const {
  if (state_ != kJoined || !room_) {
    ZLOG(LS_INFO) << "room don't joined, ignore";
    return false;
  }
  return true;
}

void MrlRoomClient::ChangeTotal(int delta) {
  if (!room_info_) {
    ZLOG(LS_WARNING) << "room_info is nullptr";
    return;
  }
  room_info_->total += delta;
}

// ---- connection events ----------------------------------------------------------

#define MRL_LEAVED_IGNORE()                      \
  if (state_ == kLeaved) {                       \
    ZLOG(LS_INFO) << "already leaved, ignore";   \
    return;                                      \
  }

void MrlRoomClient::OnConnectionConnected(const std::string& url, const std::string& location) {
  Post(RTC_FROM_HERE, [this, url, location] {
    MRL_LEAVED_IGNORE();
    if (observer_) observer_->OnRoomConnected(url, location);
  });
}

void MrlRoomClient::OnConnectionLost() {
  Post(RTC_FROM_HERE, [this] {
    MRL_LEAVED_IGNORE();
    SetRoomState(kDisconnect);
    if (observer_) observer_->OnRoomConnectLost();
  });
}

void MrlRoomClient::OnConnectionFailed(const MrlError& error) {
  Post(RTC_FROM_HERE, [this, error] {
    MRL_LEAVED_IGNORE();
    ZLOG(LS_WARNING) << "room connect failed, go to leave room";
    ForcedLeave();
    if (observer_) observer_->OnRoomConnectFailed(error);
  });
}

void MrlRoomClient::OnTryToReconnect() {
  Post(RTC_FROM_HERE, [this] {
    MRL_LEAVED_IGNORE();
    SetRoomState(kReconnect);
    if (observer_) observer_->OnTryToReConnect();
  });
}

void MrlRoomClient::OnReconnectComplete(const std::string& url, const std::string& location) {
  Post(RTC_FROM_HERE, [this, url, location] {
    MRL_LEAVED_IGNORE();
    if (observer_) observer_->OnRoomReconnectComplete(url, location);
  });
}

void MrlRoomClient::OnChangeSignalNodeComplete(const MrlSignalNode& old_node,
                                               const MrlSignalNode& new_node) {
  Post(RTC_FROM_HERE, [this, old_node, new_node] {
    MRL_LEAVED_IGNORE();
    if (observer_) observer_->OnChangeSignalNodeComplete(old_node, new_node);
  });
}

void MrlRoomClient::OnSignalStatistics(const std::string& report) {
  Post(RTC_FROM_HERE, [this, report] {
    if (state_ == kLeaved) return;
    if (observer_) observer_->OnSignalStatistics(report);
  });
}

// ---- notifications --------------------------------------------------------------

void MrlRoomClient::OnUserJoin(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    MrlUserBody record;
    record.FromJson(params);
    if (IsLocalUser(record.user_id)) {
      ZLOG(LS_INFO) << "is local userId, ignore";
      return;
    }
    const bool known = static_cast<bool>(room_->GetUser(record.user_id));
    UpdateJoinUser(record);
    // Only a user new to the room changes the head count.
    if (!known) ChangeTotal(1);
  });
}

void MrlRoomClient::OnPublishStream(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    MrlPublishNotice notice;
    notice.FromJson(params);
    if (IsLocalUser(notice.user_id)) {
      ZLOG(LS_INFO) << "is local userId, ignore";
      return;
    }
    rtc::scoped_refptr<MrlUser> user = room_->GetUser(notice.user_id);
    if (!user) {
      // The stream came before its user: the user is known from now on and
      // announced once, before its stream.
      ZLOG(LS_WARNING) << "ws receive publishStream before userJoin";
      user = AddNewRemoteUser(notice.room_id, notice.user_id, notice.info);
      ChangeTotal(1);
    }
    user->SetStreamInfo(notice.stream_id, notice.params_json);
    if (observer_) {
      observer_->OnParticipantPublished(notice.room_id, notice.user_id, notice.stream_id);
    } else {
      ZLOG(LS_WARNING) << "observer_ is nullptr";
    }
  });
}

void MrlRoomClient::OnLeaveUser(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    const std::string room_id = ReadString(params, "roomId");
    const std::string user_id = ReadString(params, "userId");
    if (IsLocalUser(user_id)) {
      ZLOG(LS_INFO) << "is local userId, ignore";
      return;
    }
    const bool known = static_cast<bool>(room_->GetUser(user_id));
    if (observer_) observer_->OnPeerLeaveRoom(room_id, user_id);
    room_->RemoveUser(user_id, false);
    if (known) ChangeTotal(-1);
  });
}

void MrlRoomClient::OnEvicted(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    if (!room_info_) {
      ZLOG(LS_WARNING) << "room_info_ is nullptr";
      return;
    }
    const std::string room_id = ReadString(params, "roomId");
    const std::string user_id = ReadString(params, "userId");
    rtc::scoped_refptr<MrlUser> user = room_->GetUser(user_id);
    if (!user) ZLOG(LS_WARNING) << "user no found";
    const bool is_local = user_id == room_info_->local_user_id;
    if (is_local) {
      ZLOG(LS_WARNING) << "leave room dueto been evicted";
      ForcedLeave();
    }
    if (observer_) observer_->OnEvicted(room_id, is_local, user);
    if (!is_local && room_) {
      room_->RemoveUser(user_id, false);
      if (user) ChangeTotal(-1);
    }
  });
}

void MrlRoomClient::OnUnpublished(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    MrlUnpublishNotice notice;
    notice.FromJson(params);
    if (IsLocalUser(notice.user_id)) {
      ZLOG(LS_INFO) << "is local userId, ignore";
      return;
    }
    if (observer_) observer_->OnParticipantUnpublished(notice.room_id, notice.user_id, notice.streams);
  });
}

void MrlRoomClient::OnSendMessage(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    MrlMessageNotice n;
    n.FromJson(params);
    if (observer_) observer_->OnMessage(n.room_id, n.user_id, n.to, n.msg, n.seq);
  });
}

void MrlRoomClient::OnCustomMessage(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    MrlMessageNotice n;
    n.FromJson(params);
    if (observer_) observer_->OnCustomMessage(n.room_id, n.user_id, n.to, n.msg);
  });
}

void MrlRoomClient::OnRoomClosed(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    ZLOG(LS_WARNING) << "leave room dueto room close";
    ForcedLeave();
    if (observer_) observer_->OnRoomClosed(ReadString(params, "reason"));
  });
}

void MrlRoomClient::OnRoomError(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    if (observer_) observer_->OnRoomError(JsonValueToString(params));
  });
}

void MrlRoomClient::OnStreamDisconnected(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    const std::string user_id = ReadString(params, "userId");
    const std::string stream_id = ReadString(params, "streamId");
    ZLOG(LS_INFO) << "OnStreamDisconnected, user_id: " << user_id << ", stream_id: " << stream_id;
    if (observer_) observer_->OnStreamDisconnected(user_id, stream_id);
  });
}

void MrlRoomClient::OnStreamUpdate(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    MrlStreamUpdateNotice n;
    n.FromJson(params);
    rtc::scoped_refptr<MrlUser> user = room_->GetUser(n.user_id);
    if (!user) {
      ZLOG(LS_WARNING) << "user no found, userId: " << n.user_id;
      return;
    }
    rtc::scoped_refptr<MrlStreamInterface> stream = user->GetStream(n.stream_id);
    if (!stream) {
      ZLOG(LS_WARNING) << "stream no found, streamId: " << n.stream_id;
      return;
    }
    MrlRemoteStreamInfo info;
    info.source_has_audio = n.audio;
    info.source_has_video = n.video;
    info.source_audio_enable = n.audio_enable;
    info.source_video_enable = n.video_enable;
    stream->UpdateRemoteStreamInfo(info);
  });
}

void MrlRoomClient::OnUserRejoined(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    if (!room_info_) {
      ZLOG(LS_WARNING) << "room_info_ is nullptr";
      return;
    }
    MrlUserRejoinNotice n;
    n.FromJson(params);
    if (n.user_id != room_info_->local_user_id) {
      ZLOG(LS_INFO) << "userid no equal to local userid";
      return;
    }
    ZLOG(LS_WARNING) << "leave room dueto same user rejoined";
    ForcedLeave();
    if (observer_) observer_->OnUserRejoined(n.info);
  });
}

void MrlRoomClient::OnSessionClosed(const Json::Value& /*params*/) {
  Post(RTC_FROM_HERE, [this] {
    if (!CheckJoined()) return;
    if (observer_) observer_->OnSessionClosed();
  });
}

void MrlRoomClient::OnChangeSignalNode(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!connect_client_) {
      ZLOG(LS_WARNING) << "connect client nullptr";
      return;
    }
    if (!room_ || !room_info_) return;
    MrlChangeNodeNotice n;
    n.FromJson(params);
    if (n.room_id != room_->id() || !room_->IsLocalUser(n.user_id)) {
      ZLOG(LS_WARNING) << "roomId or userId wrong";
      return;
    }
    SetRoomState(kConnecting);
    connect_client_->ChangeProxy(n.nodes);
  });
}

void MrlRoomClient::OnRebuildMediaRelation(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!room_ || !room_info_) return;
    MrlRebuildRelationNotice n;
    n.FromJson(params);
    if (n.room_id != room_->id() || !room_->IsLocalUser(n.user_id)) {
      ZLOG(LS_WARNING) << "roomId or userId wrong";
      return;
    }
    if (observer_) observer_->OnRebuildMediaRelation(n.room_id, n.user_id);
  });
}

void MrlRoomClient::OnTokenWillExpire(const Json::Value& params) {
  Post(RTC_FROM_HERE, [this, params] {
    if (!CheckJoined()) return;
    int seconds = 0;
    GetIntFromJsonObject(params, "seconds", &seconds);
    if (observer_) observer_->OnTokenWillExpire(seconds);
  });
}

void MrlRoomClient::OnTokenExpire(const Json::Value& /*params*/) {
  Post(RTC_FROM_HERE, [this] {
    if (!CheckJoined()) return;
    if (observer_) observer_->OnTokenExpire();
  });
}

#undef MRL_LEAVED_IGNORE

}  // namespace zelk
