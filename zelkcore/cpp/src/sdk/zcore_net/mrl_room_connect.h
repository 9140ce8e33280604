#ifndef SDK_ZCORE_NET_MRL_ROOM_CONNECT_H_
#define SDK_ZCORE_NET_MRL_ROOM_CONNECT_H_

#include <json/json.h>

#include <memory>
#include <string>

#include "api/scoped_refptr.h"
#include "rtc_base/ref_count.h"
#include "sdk/zcore_control/signal_body/mrl_request_body.h"
#include "sdk/zcore_net/mrl_connection_base.h"
#include "sdk/zcore_net/mrl_notification_observer.h"

namespace zelk {

// The signalling connection of one room client: one method per room
// request, and every server notification turned into a call on the
// notification observer. The only place that names the room protocol's
// methods.
class MrlRoomConnect : public MrlConnectionBase, public rtc::RefCountInterface {
 public:
  static rtc::scoped_refptr<MrlRoomConnect> Create();

  void RegisterNotificationObserver(MrlNotificationObserver* observer);
  void UnRegisterNotificationObserver();

  void JoinRoom(std::shared_ptr<MrlJoinRequest> body, MrlRequestCallback callback);
  void SyncRoom(std::shared_ptr<MrlJoinRequest> body, MrlRequestCallback callback);
  void ControlStream(std::shared_ptr<MrlControlStreamRequest> body, MrlRequestCallback callback);
  void QueryUser(std::shared_ptr<MrlQueryUserRequest> body, MrlRequestCallback callback);
  void SendMessage(std::shared_ptr<MrlSendMessageRequest> body, MrlRequestCallback callback);
  void PublishStream(std::shared_ptr<MrlStreamRequest> body, MrlRequestCallback callback);
  void UnpublishStream(std::shared_ptr<MrlStreamRequest> body, MrlRequestCallback callback);
  void SubscribeStream(std::shared_ptr<MrlStreamRequest> body, MrlRequestCallback callback);
  void UnsubscribeStream(std::shared_ptr<MrlStreamRequest> body, MrlRequestCallback callback);
  void LeaveRoom(std::shared_ptr<MrlRoomRequest> body, MrlRequestCallback callback);

 protected:
  MrlRoomConnect();
  ~MrlRoomConnect() override;

 private:
  void OnNotify_N(rtc::scoped_refptr<SignalClient> client, const std::string& method,
                  const Json::Value& params) override;
  // Adds "sendTs" (at hand-over) and "receiveTs" (at the answer), on the
  // server clock, to whatever the callback gets.
  void SendStampedStream(const std::string& method, std::shared_ptr<MrlRequestBody> body,
                         MrlRequestCallback callback);

  MrlNotificationObserver* notification_observer_ = nullptr;
};

}  // namespace zelk

#endif  // SDK_ZCORE_NET_MRL_ROOM_CONNECT_H_
