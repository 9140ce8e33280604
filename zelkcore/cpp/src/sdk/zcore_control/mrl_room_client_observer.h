#ifndef SDK_ZCORE_CONTROL_MRL_ROOM_CLIENT_OBSERVER_H_
#define SDK_ZCORE_CONTROL_MRL_ROOM_CLIENT_OBSERVER_H_

#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "sdk/sdk_base/mrl_error.h"
#include "sdk/zcore_control/bean/mrl_user.h"
#include "sdk/zcore_control/signal_body/mrl_signal_node.h"

namespace zelk {

// What the room client reports to its owner, on the owner's thread.
class MrlRoomClientObserver {
 public:
  virtual void OnRoomConnected(const std::string& url, const std::string& location) = 0;
  virtual void OnRoomConnectLost() = 0;
  virtual void OnRoomConnectFailed(const MrlError& error) = 0;
  virtual void OnTryToReConnect() = 0;
  virtual void OnRoomReconnectComplete(const std::string& url, const std::string& location) = 0;
  virtual void OnChangeSignalNodeComplete(const MrlSignalNode& old_node,
                                          const MrlSignalNode& new_node) = 0;
  virtual void OnSignalStatistics(const std::string& report) = 0;
  virtual void OnEnterRoom(const std::string& call_id, const std::string& session_id,
                           int rpc_id) = 0;
  virtual void OnLeaveRoom(int rpc_id) = 0;
  // Requests without a user or stream pass "kUnknownUserId" and "kUnknownStreamId".
  virtual void OnRequestError(const MrlError& error, int request_type, const std::string& user_id,
                              const std::string& stream_id) = 0;
  virtual void OnUserJoined(const std::string& room_id, rtc::scoped_refptr<MrlUser> user) = 0;
  virtual void OnParticipantPublished(const std::string& room_id, const std::string& user_id,
                                      const std::string& stream_id) = 0;
  virtual void OnParticipantUnpublished(const std::string& room_id, const std::string& user_id,
                                        const std::vector<std::string>& stream_ids) = 0;
  virtual void OnMessage(const std::string& room_id, const std::string& user_id,
                         const std::string& to, const std::string& msg, int seq) = 0;
  virtual void OnCustomMessage(const std::string& room_id, const std::string& user_id,
                               const std::string& to, const std::string& msg) = 0;
  virtual void OnPeerLeaveRoom(const std::string& room_id, const std::string& user_id) = 0;
  virtual void OnEvicted(const std::string& room_id, bool is_local,
                         rtc::scoped_refptr<MrlUser> user) = 0;
  virtual void OnUserRejoined(const std::string& info) = 0;
  virtual void OnSessionClosed() = 0;
  virtual void OnRoomClosed(const std::string& reason) = 0;
  virtual void OnRoomError(const std::string& text) = 0;
  virtual void OnStreamDisconnected(const std::string& user_id, const std::string& stream_id) = 0;
  virtual void OnRebuildMediaRelation(const std::string& room_id, const std::string& user_id) = 0;
  virtual void OnTokenWillExpire(int seconds) = 0;
  virtual void OnTokenExpire() = 0;

  virtual ~MrlRoomClientObserver() = default;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_ROOM_CLIENT_OBSERVER_H_
