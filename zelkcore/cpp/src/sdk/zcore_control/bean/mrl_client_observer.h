#ifndef SDK_ZCORE_CONTROL_BEAN_MRL_CLIENT_OBSERVER_H_
#define SDK_ZCORE_CONTROL_BEAN_MRL_CLIENT_OBSERVER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

class MrlClient;

// What a room-level client tells the engine. The engine copies the arguments
// into a task for its own threads and returns at once; the client expects no
// result. Room-level calls carry the client id so that the engine can tell the
// client of a room being left from the one of the room being entered.
class MrlClientObserver {
 public:
  // Reasons of OnExitRoom.
  static constexpr int32_t kExitLeft = 0;
  static constexpr int32_t kExitEvicted = 1;  // also: the user logged in elsewhere
  static constexpr int32_t kExitRoomClosed = 2;
  // Reasons of OnRemoteUserExitRoom.
  static constexpr int32_t kRemoteLeft = 0;
  static constexpr int32_t kRemoteEvicted = 1;
  // Control types of OnControlStreamFailed.
  static constexpr int32_t kControlAudio = 0;
  static constexpr int32_t kControlVideo = 1;

  // The room's signalling connection.
  virtual void OnConnectLost() = 0;
  virtual void OnTryToReConnect() = 0;
  virtual void OnReConnectComplete() = 0;

  virtual void OnError(int32_t code, const std::string& message) = 0;

  // The client is valid only during the call; the engine keeps none of it
  // beyond the client id it already has.
  virtual void OnEnterRoomSucceed(uint32_t elapsed_ms, MrlClient* client) = 0;
  virtual void OnEnterRoomFailed(const std::string& client_id, int32_t code,
                                 const std::string& message) = 0;
  virtual void OnSyncRoom() = 0;
  virtual void OnExitRoom(const std::string& client_id, int32_t reason) = 0;
  virtual void OnQueryUser(const std::vector<std::string>& queried_ids,
                           const std::vector<std::string>& returned_ids) = 0;
  virtual void OnRoomRecoverFailed(const std::string& client_id, int32_t code,
                                   const std::string& message) = 0;

  virtual void OnRemoteUserEnterRoom(const std::string& room_id, const std::string& user_id) = 0;
  virtual void OnRemoteUserExitRoom(const std::string& room_id, const std::string& user_id,
                                    int32_t reason) = 0;

  // Stream events.
  virtual void OnFirstAudioFrame(const std::string& user_id) = 0;
  // `stream_type`: the room-control type (0 camera, 1 screen, 2 file).
  virtual void OnFirstVideoFrameDecoded(const std::string& user_id, int32_t stream_type,
                                        int32_t width, int32_t height, int32_t elapsed_ms) = 0;
  // The engine API's video stream type: 0 big, 1 small, 2 sub.
  virtual void OnSendFirstLocalVideoFrame(int32_t api_video_stream_type) = 0;
  virtual void OnSendFirstLocalAudioFrame() = 0;
  virtual void OnUserVideoAvailable(const std::string& user_id, int32_t stream_type,
                                    bool available) = 0;
  virtual void OnUserAudioAvailable(const std::string& user_id, bool available) = 0;
  // A "controlStream" request the server refused.
  virtual void OnControlStreamFailed(const std::string& user_id, int32_t stream_type,
                                     int32_t control_type, bool enable) = 0;
  virtual void OnRecvCustomCmdMsg(const std::string& user_id, int32_t command_id, int32_t seq,
                                  const std::string& text, int32_t length) = 0;
  virtual void OnRecvSEIMsg(const std::string& user_id, const std::string& message,
                            int32_t length) = 0;
  virtual void OnVideoSwitch(const std::string& user_id, bool enabled, bool is_local) = 0;

  // Kept for the slots the engine's table reserves; room control calls none.
  virtual void OnReserved1() {}
  virtual void OnReserved2() {}
  virtual void OnReserved3() {}
  virtual void OnReserved4() {}

  virtual ~MrlClientObserver() = default;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_BEAN_MRL_CLIENT_OBSERVER_H_
