#ifndef SDK_ZCORE_CONTROL_MRL_REQUEST_TYPE_H_
#define SDK_ZCORE_CONTROL_MRL_REQUEST_TYPE_H_

namespace zelk {

// What failed, in OnRequestError.
enum MrlRequestType {
  kRequestPublish = 0,
  kRequestSubscribe = 1,
  kRequestJoinRoom = 2,
  kRequestLeaveRoom = 3,
  kRequestUnknown = 4,
  kRequestQueryUser = 5,
  kRequestGetMessageList = 6,
  kRequestSyncRoom = 7,
  kRequestReleaseRoom = 8,
  kRequestEvictUser = 9,
  kRequestOnIceTimeOut = 10,
  // Outside the name table: a room message ("unknown" by name).
  kRequestSendMessage = 11,
};

// "publish", "subscribe", ...; "unknown" outside the table.
const char* RequestTypeName(int type);

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_REQUEST_TYPE_H_
