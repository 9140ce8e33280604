#ifndef SDK_ZCORE_NET_MRL_NOTIFICATION_OBSERVER_H_
#define SDK_ZCORE_NET_MRL_NOTIFICATION_OBSERVER_H_

#include <json/json.h>

namespace zelk {

// The room protocol's server notifications, each with its "params". Called
// on the connection's thread.
class MrlNotificationObserver {
 public:
  virtual void OnUserJoin(const Json::Value& params) = 0;
  virtual void OnPublishStream(const Json::Value& params) = 0;
  virtual void OnLeaveUser(const Json::Value& params) = 0;
  virtual void OnEvicted(const Json::Value& params) = 0;
  virtual void OnUnpublished(const Json::Value& params) = 0;
  virtual void OnSendMessage(const Json::Value& params) = 0;
  virtual void OnCustomMessage(const Json::Value& params) = 0;
  virtual void OnRoomClosed(const Json::Value& params) = 0;
  virtual void OnRoomError(const Json::Value& params) = 0;
  virtual void OnStreamDisconnected(const Json::Value& params) = 0;
  virtual void OnStreamUpdate(const Json::Value& params) = 0;
  virtual void OnUserRejoined(const Json::Value& params) = 0;
  virtual void OnSessionClosed(const Json::Value& params) = 0;
  virtual void OnChangeSignalNode(const Json::Value& params) = 0;
  virtual void OnRebuildMediaRelation(const Json::Value& params) = 0;
  virtual void OnTokenWillExpire(const Json::Value& params) = 0;
  virtual void OnTokenExpire(const Json::Value& params) = 0;

  virtual ~MrlNotificationObserver() = default;
};

}  // namespace zelk

#endif  // SDK_ZCORE_NET_MRL_NOTIFICATION_OBSERVER_H_
