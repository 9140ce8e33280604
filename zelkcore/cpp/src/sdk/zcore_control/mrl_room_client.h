#ifndef SDK_ZCORE_CONTROL_MRL_ROOM_CLIENT_H_
#define SDK_ZCORE_CONTROL_MRL_ROOM_CLIENT_H_

#include <json/json.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_invoker_helper.h"
#include "sdk/zcore_control/bean/mrl_room.h"
#include "sdk/zcore_control/bean/mrl_room_info.h"
#include "sdk/zcore_control/bean/mrl_stream_interface.h"
#include "sdk/zcore_control/mrl_request_type.h"
#include "sdk/zcore_control/mrl_room_client_observer.h"
#include "sdk/zcore_control/signal_body/mrl_stream_params.h"
#include "sdk/zcore_net/mrl_connection_observer.h"
#include "sdk/zcore_net/mrl_notification_observer.h"
#include "sdk/zcore_net/mrl_room_connect.h"

namespace zelk {

using MrlUserList = std::vector<rtc::scoped_refptr<MrlUser>>;
using MrlJoinCallback = std::function<void(const std::string& room_key, const MrlUserList& users,
                                           rtc::scoped_refptr<MrlRoomInfo> info)>;
using MrlSyncCallback = std::function<void(
    const std::string& room_key, const std::string& call_id, const MrlUserList& users,
    const std::vector<std::string>& stream_ids, rtc::scoped_refptr<MrlRoomInfo> info)>;
using MrlQueryCallback = std::function<void(
    const std::string& room_key, const std::vector<std::string>& ids, const MrlUserList& users)>;
using MrlControlCallback = std::function<void(const Json::Value& result, int code)>;
// Publish and subscribe: the stream (none when it is gone), the answer SDP
// and the whole result.
using MrlStreamCallback = std::function<void(rtc::scoped_refptr<MrlStreamInterface> stream,
                                             const std::string& answer, const Json::Value& result)>;

// What a join or sync says about the local user.
struct MrlJoinOptions {
  int room_type = 0;
  bool silence = false;
  std::optional<bool> create;
  std::optional<bool> sync;
  std::optional<std::string> nickname;
  std::optional<std::string> device;
  std::optional<std::string> version;
  std::optional<std::string> custom_token;
  std::optional<std::string> extra_info;
};

// The signalling side of one room: the room state machine, the requests,
// the server's notifications and the connection events, and the room model
// they keep up to date. Every handler, model change and observer call runs
// on the thread that created it (the engine's "zelkcore_thread"); events
// from the connection's thread are posted there with copies.
class MrlRoomClient : public MrlConnectionObserver,
                      public MrlNotificationObserver,
                      public rtc::RefCountInterface {
 public:
  enum RoomState {
    kCreate = 0,
    kConnecting = 1,
    kTojoin = 2,
    kJoined = 3,
    kDisconnect = 4,
    kReconnect = 5,
    kLeaved = 6,
  };
  static constexpr int kControlRetries = 2;
  static constexpr int kControlTimeoutMs = 8000;
  static constexpr int kLeaveTimeoutMs = 1000;
  static constexpr uint32_t kTaskLeaveTimeout = 1;
  static constexpr size_t kQueryChunk = 100;

  static rtc::scoped_refptr<MrlRoomClient> Create();

  void SetObserver(MrlRoomClientObserver* observer) { observer_ = observer; }
  void ClearObserver() { observer_ = nullptr; }

  void ConnectProxy(const std::string& room_key, const std::string& user_id,
                    const std::string& node_list, const std::string& token,
                    const std::string& client_ip, const std::string& canary, bool kcp_first,
                    int connect_timeout_ms, bool speed_connect);
  void JoinRoom(const std::string& room_key, const std::string& user_id,
                const MrlJoinOptions& options, MrlJoinCallback callback);
  void SyncRoom(const std::string& room_key, const std::string& user_id,
                const MrlJoinOptions& options, MrlSyncCallback sync_callback,
                MrlQueryCallback query_callback);
  void ControlStream(const std::string& room_key, const std::string& user_id,
                     const std::string& stream_id, std::optional<bool> audio_enable,
                     std::optional<bool> video_enable, std::optional<int> profile,
                     MrlControlCallback callback);
  void QueryUser(const std::string& room_key, const std::string& user_id,
                 const std::vector<std::string>& ids, MrlQueryCallback callback);
  void PublishStream(const std::string& room_key, const std::string& user_id,
                     const std::string& stream_id, const Json::Value& options,
                     MrlStreamCallback callback);
  void UnPublishStream(const std::string& room_key, const std::string& user_id,
                       const std::string& stream_id);
  void SubScribeStream(const std::string& room_key, const std::string& user_id,
                       const std::string& stream_id, const std::string& publisher_id,
                       const Json::Value& options, MrlStreamCallback callback);
  void UnSubscribeStream(const std::string& room_key, const std::string& user_id,
                         const std::string& stream_id);
  void SendRoomMessage(const std::string& room_key, const std::string& user_id,
                       const std::string& to, const std::string& msg);
  // True when a "leaveRoom" went out.
  bool LeaveRoom(const std::string& room_key, const std::string& user_id);
  void WaitClose();

  bool IsJoined() const { return state_ == kJoined; }
  bool IsLeaved() const { return state_ == kLeaved; }
  int state() const { return state_; }
  rtc::scoped_refptr<MrlUser> GetUser(const std::string& user_id) const;
  rtc::scoped_refptr<MrlUser> GetLocalUser() const;
  bool IsLocalUser(const std::string& user_id) const;
  MrlUserMap AllRemoteUsers() const;
  rtc::scoped_refptr<MrlRoomInfo> room_info() const { return room_info_; }
  MrlRoomConnect* connect_client_for_testing() { return connect_client_.get(); }

 protected:
  MrlRoomClient();
  ~MrlRoomClient() override;

 private:
  // Joined and connected; logs why not otherwise. For requests that have no
  // caller waiting on an answer.
  bool ReadyToSend() const;
  // An answer callback that only logs a failure.
  static MrlRequestCallback LogErrorOnly(const char* what);

  // MrlConnectionObserver, from the connection's thread.
  void OnConnectionConnected(const std::string& url, const std::string& location) override;
  void OnConnectionLost() override;
  void OnConnectionFailed(const MrlError& error) override;
  void OnTryToReconnect() override;
  void OnReconnectComplete(const std::string& url, const std::string& location) override;
  void OnChangeSignalNodeComplete(const MrlSignalNode& old_node,
                                  const MrlSignalNode& new_node) override;
  void OnSignalStatistics(const std::string& report) override;

  // MrlNotificationObserver, from the connection's thread.
  void OnUserJoin(const Json::Value& params) override;
  void OnPublishStream(const Json::Value& params) override;
  void OnLeaveUser(const Json::Value& params) override;
  void OnEvicted(const Json::Value& params) override;
  void OnUnpublished(const Json::Value& params) override;
  void OnSendMessage(const Json::Value& params) override;
  void OnCustomMessage(const Json::Value& params) override;
  void OnRoomClosed(const Json::Value& params) override;
  void OnRoomError(const Json::Value& params) override;
  void OnStreamDisconnected(const Json::Value& params) override;
  void OnStreamUpdate(const Json::Value& params) override;
  void OnUserRejoined(const Json::Value& params) override;
  void OnSessionClosed(const Json::Value& params) override;
  void OnChangeSignalNode(const Json::Value& params) override;
  void OnRebuildMediaRelation(const Json::Value& params) override;
  void OnTokenWillExpire(const Json::Value& params) override;
  void OnTokenExpire(const Json::Value& params) override;

  // Runs `task` on thread_: now when already there, else posted.
  void Post(const rtc::Location& from, std::function<void()> task);
  // A notification handler's common checks: joined, room model present.
  bool CheckJoined() const;
  void SetRoomState(RoomState state);
  void ForcedLeave();
  void OnLeaveRoomComplete(int rpc_id);
  // Ends a sent leave once: on its answer or at the leave time-out.
  void FinishLeave(int rpc_id);
  std::shared_ptr<MrlJoinRequest> MakeJoinBody(const std::string& room_key,
                                               const std::string& user_id,
                                               const MrlJoinOptions& options) const;
  void FillRoomBody(MrlRoomRequest* body, const std::string& room_key,
                    const std::string& user_id) const;
  void SendQueryChunk(const std::string& room_key, const std::string& user_id,
                      const std::vector<std::string>& ids, MrlQueryCallback callback);

  // Results, on thread_.
  void OnJoinResult(const std::string& room_key, MrlJoinCallback callback, const Json::Value& v,
                    int code);
  void OnSyncResult(const std::string& room_key, const std::string& user_id,
                    MrlSyncCallback sync_callback, MrlQueryCallback query_callback,
                    const Json::Value& v, int code);
  void OnQueryResult(const std::string& room_key, const std::vector<std::string>& ids,
                     MrlQueryCallback callback, const Json::Value& v, int code);
  void OnStreamResult(bool publish, const std::string& user_id, const std::string& stream_id,
                      MrlStreamCallback callback, const Json::Value& v, int code);

  // The room model.
  rtc::scoped_refptr<MrlUser> UpdateJoinUser(const MrlUserBody& record);
  MrlUserList UpdateJoinUsers(const std::vector<MrlUserBody>& records);
  void CheckStreamsDiff(const std::string& room_id, const std::string& user_id,
                        const MrlUser& user, const MrlUserBody& record);
  std::vector<std::string> CheckJoinUserDiff(const MrlUserMap& snapshot,
                                             const std::vector<MrlUserBody>& records,
                                             bool big_room);
  void CheckJoinUserDiffByIds(const std::vector<std::string>& ids,
                              const std::vector<MrlUserBody>& records);
  // Makes `user_id` known as a remote user; tells the observer once.
  rtc::scoped_refptr<MrlUser> AddNewRemoteUser(const std::string& room_id,
                                               const std::string& user_id,
                                               const std::string& info);
  void ChangeTotal(int delta);

  rtc::Thread* const thread_;
  std::unique_ptr<MrlInvokerHelper> invoker_;
  rtc::scoped_refptr<MrlRoomConnect> connect_client_;
  MrlRoomClientObserver* observer_ = nullptr;
  rtc::scoped_refptr<MrlRoom> room_;
  rtc::scoped_refptr<MrlRoomInfo> room_info_;
  RoomState state_ = kCreate;
  bool leave_pending_ = false;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_ROOM_CLIENT_H_
