#include "sdk/zcore_net/mrl_room_connect.h"

#include <utility>

#include "base/json_helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "sdk/sdk_base/mrl_common.h"

namespace zelk {
namespace {

using NoticeHandler = void (MrlNotificationObserver::*)(const Json::Value&);

struct NoticeRoute {
  const char* method;
  NoticeHandler handler;
};

// In the order they are matched; "sessionClosed" is handled apart.
constexpr NoticeRoute kNoticeRoutes[] = {
    {"joinUser", &MrlNotificationObserver::OnUserJoin},
    {"leaveUser", &MrlNotificationObserver::OnLeaveUser},
    {"evicted", &MrlNotificationObserver::OnEvicted},
    {"publishStream", &MrlNotificationObserver::OnPublishStream},
    {"unpublishStream", &MrlNotificationObserver::OnUnpublished},
    {"sendMessage", &MrlNotificationObserver::OnSendMessage},
    {"customMessage", &MrlNotificationObserver::OnCustomMessage},
    {"roomClosed", &MrlNotificationObserver::OnRoomClosed},
    {"roomError", &MrlNotificationObserver::OnRoomError},
    {"streamDisconnected", &MrlNotificationObserver::OnStreamDisconnected},
    {"streamUpdate", &MrlNotificationObserver::OnStreamUpdate},
    {"userRejoined", &MrlNotificationObserver::OnUserRejoined},
    {"sessionClosed", &MrlNotificationObserver::OnSessionClosed},
    {"changeSignalNode", &MrlNotificationObserver::OnChangeSignalNode},
    {"rebuildMediaRelation", &MrlNotificationObserver::OnRebuildMediaRelation},
    {"tokenWillExpire", &MrlNotificationObserver::OnTokenWillExpire},
    {"tokenExpire", &MrlNotificationObserver::OnTokenExpire},
};

}  // namespace

rtc::scoped_refptr<MrlRoomConnect> MrlRoomConnect::Create() {
  return rtc::scoped_refptr<MrlRoomConnect>(new rtc::RefCountedObject<MrlRoomConnect>());
}

MrlRoomConnect::MrlRoomConnect() { ZLOG(LS_INFO) << "MrlRoomConnect"; }

MrlRoomConnect::~MrlRoomConnect() {
  // While this object is still whole: no notification may reach OnNotify_N later.
  Shutdown();
  ZLOG(LS_INFO) << "~MrlRoomConnect";
}

void MrlRoomConnect::RegisterNotificationObserver(MrlNotificationObserver* observer) {
  RunOnThread(RTC_FROM_HERE, [this, observer] { notification_observer_ = observer; });
}

void MrlRoomConnect::UnRegisterNotificationObserver() {
  RunOnThread(RTC_FROM_HERE, [this] { notification_observer_ = nullptr; });
}

void MrlRoomConnect::JoinRoom(std::shared_ptr<MrlJoinRequest> body, MrlRequestCallback callback) {
  SendStream("joinRoom", std::move(body), std::move(callback));
}

void MrlRoomConnect::SyncRoom(std::shared_ptr<MrlJoinRequest> body, MrlRequestCallback callback) {
  SendStream("syncRoom", std::move(body), std::move(callback));
}

void MrlRoomConnect::ControlStream(std::shared_ptr<MrlControlStreamRequest> body,
                                   MrlRequestCallback callback) {
  SendStampedStream("controlStream", std::move(body), std::move(callback));
}

void MrlRoomConnect::QueryUser(std::shared_ptr<MrlQueryUserRequest> body,
                               MrlRequestCallback callback) {
  SendStream("queryUser", std::move(body), std::move(callback));
}

void MrlRoomConnect::SendMessage(std::shared_ptr<MrlSendMessageRequest> body,
                                 MrlRequestCallback callback) {
  SendStream("sendMessage", std::move(body), std::move(callback));
}

void MrlRoomConnect::PublishStream(std::shared_ptr<MrlStreamRequest> body,
                                   MrlRequestCallback callback) {
  SendStampedStream("publishStream", std::move(body), std::move(callback));
}

void MrlRoomConnect::UnpublishStream(std::shared_ptr<MrlStreamRequest> body,
                                     MrlRequestCallback callback) {
  SendStream("unpublishStream", std::move(body), std::move(callback));
}

void MrlRoomConnect::SubscribeStream(std::shared_ptr<MrlStreamRequest> body,
                                     MrlRequestCallback callback) {
  SendStampedStream("subscribeStream", std::move(body), std::move(callback));
}

void MrlRoomConnect::UnsubscribeStream(std::shared_ptr<MrlStreamRequest> body,
                                       MrlRequestCallback callback) {
  SendStream("unsubscribeStream", std::move(body), std::move(callback));
}

void MrlRoomConnect::LeaveRoom(std::shared_ptr<MrlRoomRequest> body, MrlRequestCallback callback) {
  SendStream("leaveRoom", std::move(body), std::move(callback));
}

void MrlRoomConnect::SendStampedStream(const std::string& method,
                                       std::shared_ptr<MrlRequestBody> body,
                                       MrlRequestCallback callback) {
  const int64_t send_ts = ServerTimeMillis();
  SendStream(method, std::move(body),
             [send_ts, callback = std::move(callback)](const Json::Value& value, int code) {
               if (!callback) return;
               if (!value.isObject() && !value.isNull()) {
                 // Nothing to stamp on a bare value; it is passed on as it came.
                 callback(value, code);
                 return;
               }
               Json::Value stamped = value.isNull() ? Json::Value(Json::objectValue) : value;
               stamped["sendTs"] = static_cast<Json::Int64>(send_ts);
               stamped["receiveTs"] = static_cast<Json::Int64>(ServerTimeMillis());
               callback(stamped, code);
             });
}

void MrlRoomConnect::OnNotify_N(rtc::scoped_refptr<SignalClient> /*client*/,
                                const std::string& method, const Json::Value& params) {
  ZLOG(LS_INFO) << " method: " << method << " params:" << JsonValueToString(params);
  if (!notification_observer_) {
    ZLOG(LS_WARNING) << "notification_observer_ is nullptr";
    return;
  }
  for (const NoticeRoute& route : kNoticeRoutes) {
    if (method != route.method) continue;
    // The session ends before anyone hears of it, so a request sent from
    // the observer already goes without it.
    if (method == "sessionClosed") ClearSessionId();
    (notification_observer_->*route.handler)(params);
    return;
  }
  ZLOG(LS_WARNING) << "unknow type for receive notify cation message!";
}

}  // namespace zelk
