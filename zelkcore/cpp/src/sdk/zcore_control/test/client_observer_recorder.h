#ifndef SDK_ZCORE_CONTROL_TEST_CLIENT_OBSERVER_RECORDER_H_
#define SDK_ZCORE_CONTROL_TEST_CLIENT_OBSERVER_RECORDER_H_

// What a room-level client tells the engine, every call as one line of text
// (its name in lower case, then the arguments), for tests to wait on.
#include <string>
#include <vector>

#include "sdk/zcore_control/bean/mrl_client_observer.h"
#include "sdk/zcore_net/test/event_recorder.h"

namespace zelk {
namespace test {

class ClientObserverRecorder : public MrlClientObserver {
 public:
  explicit ClientObserverRecorder(EventRecorder* events) : e_(events) {}

  void OnConnectLost() override { e_->Add("connect_lost"); }
  void OnTryToReConnect() override { e_->Add("try_reconnect"); }
  void OnReConnectComplete() override { e_->Add("reconnect_complete"); }
  void OnError(int32_t code, const std::string& message) override {
    e_->Add("error " + std::to_string(code) + " " + message);
  }
  void OnEnterRoomSucceed(uint32_t, MrlClient* client) override {
    e_->Add(std::string("enter_succeed ") + (client ? "client" : "-"));
  }
  void OnEnterRoomFailed(const std::string& client_id, int32_t code,
                         const std::string& message) override {
    e_->Add("enter_failed " + client_id + " " + std::to_string(code) + " " + message);
  }
  void OnSyncRoom() override { e_->Add("sync_room"); }
  void OnExitRoom(const std::string& client_id, int32_t reason) override {
    e_->Add("exit_room " + client_id + " " + std::to_string(reason));
  }
  void OnQueryUser(const std::vector<std::string>& queried,
                   const std::vector<std::string>& returned) override {
    e_->Add("query_user [" + Join(queried) + "] [" + Join(returned) + "]");
  }
  void OnRoomRecoverFailed(const std::string& client_id, int32_t code,
                           const std::string& message) override {
    e_->Add("recover_failed " + client_id + " " + std::to_string(code) + " " + message);
  }
  void OnRemoteUserEnterRoom(const std::string&, const std::string& user_id) override {
    e_->Add("remote_enter " + user_id);
  }
  void OnRemoteUserExitRoom(const std::string&, const std::string& user_id,
                            int32_t reason) override {
    e_->Add("remote_exit " + user_id + " " + std::to_string(reason));
  }
  void OnFirstAudioFrame(const std::string& user_id) override {
    e_->Add("first_audio " + user_id);
  }
  void OnFirstVideoFrameDecoded(const std::string& user_id, int32_t width, int32_t height,
                                int32_t) override {
    e_->Add("first_video " + user_id + " " + std::to_string(width) + "x" +
            std::to_string(height));
  }
  void OnSendFirstLocalVideoFrame(int32_t api_video_stream_type) override {
    e_->Add("sent_first_video " + std::to_string(api_video_stream_type));
  }
  void OnSendFirstLocalAudioFrame() override { e_->Add("sent_first_audio"); }
  void OnUserVideoAvailable(const std::string& user_id, int32_t stream_type,
                            bool available) override {
    e_->Add("video_available " + user_id + " " + std::to_string(stream_type) + " " +
            std::to_string(available));
  }
  void OnUserAudioAvailable(const std::string& user_id, bool available) override {
    e_->Add("audio_available " + user_id + " " + std::to_string(available));
  }
  void OnControlStreamFailed(const std::string& user_id, int32_t stream_type,
                             int32_t control_type, bool enable) override {
    e_->Add("control_failed " + user_id + " " + std::to_string(stream_type) + " " +
            std::to_string(control_type) + " " + std::to_string(enable));
  }
  void OnRecvCustomCmdMsg(const std::string& user_id, int32_t command_id, int32_t seq,
                          const std::string& text, int32_t length) override {
    e_->Add("custom_cmd " + user_id + " " + std::to_string(command_id) + " " +
            std::to_string(seq) + " " + text + " " + std::to_string(length));
  }
  void OnRecvSEIMsg(const std::string& user_id, const std::string& message,
                    int32_t length) override {
    e_->Add("sei " + user_id + " " + message.substr(0, length > 0 ? length : 0));
  }
  void OnVideoSwitch(const std::string& user_id, bool enabled, bool is_local) override {
    e_->Add("video_switch " + user_id + " " + std::to_string(enabled) + " " +
            std::to_string(is_local));
  }

 private:
  static std::string Join(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
  }

  EventRecorder* const e_;
};

}  // namespace test
}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_TEST_CLIENT_OBSERVER_RECORDER_H_
