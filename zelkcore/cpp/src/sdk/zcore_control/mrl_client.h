/*
 * Connects the engine to one room: public calls cover entry, local streams and remote views, while
 * private overrides take what the room client, the streams and the ICE retry timer report. Failed
 * publish and subscribe requests, streams the server dropped and failed media connections share
 * one retry path: the stream is entered in the timer, the timer calls back for an attempt, and the
 * stream is restarted once the room is joined. Encoder, mute and volume choices are members of the
 * client itself, beside its copy of the join configuration. The room client, the timer and the
 * observer can be null, so the event handlers test them before use.
 */
#ifndef SDK_ZCORE_CONTROL_MRL_CLIENT_H_
#define SDK_ZCORE_CONTROL_MRL_CLIENT_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/scoped_refptr.h"
#include "api/media_stream_interface.h"
#include "api/video/video_frame.h"
#include "api/video/video_frame_preprocessor.h"
#include "api/video/video_sink_interface.h"
#include "api/video/video_track_source_interface.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_action_utils.h"
#include "sdk/sdk_base/mrl_invoker_helper.h"
#include "net/mtr/mtr_client_manager.h"
#include "sdk/zcore_control/bean/mrl_client_observer.h"
#include "sdk/zcore_control/bean/mrl_join_config.h"
#include "sdk/zcore_control/bean/mrl_network_qos_param.h"
#include "sdk/zcore_control/bean/video_enc_param.h"
#include "sdk/zcore_control/mrl_ice_reconnect.h"
#include "sdk/zcore_control/mrl_room_client.h"
#include "sdk/zcore_control/mrl_room_client_observer.h"
#include "sdk/zcore_control/mrl_stream.h"
#include "sdk/zcore_control/mrl_stream_observer.h"

namespace zelk {

// Held and passed only by pointer here, so the declaration is enough and its header need not be
// pulled in.
class MrlReportStatusManager;

// The client of one room: turns the engine's calls into the room client's
// requests and the streams' operations, and the room's and the streams'
// events into the engine's observer calls. Everything runs on the engine's
// thread and takes no lock, so an observer may call back into the client.
class MrlClient : public MrlRoomClientObserver,
                  public MrlStreamObserver,
                  public MrlIceReconnectObserver,
                  public rtc::RefCountInterface {
 public:
  // The wait before the second and later ICE attempts. OnIceReconnect gives attempt 1 no delay, so
  // a short failure is repaired at once, while attempts 2, 3 and so on are each put off by 3000
  // ms.
  static constexpr int kIceRetryIntervalMs = 3000;
  static constexpr int kLeavePauseMs = 100;
  // Bounded by the one digit that carries the id: OnMessage adds one to it, so '0' arrives as id 1
  // and '9' as id 10, the highest it can yield.
  static constexpr int kMaxCustomCmdId = 10;

  using VideoSink = rtc::VideoSinkInterface<webrtc::VideoFrame>;

  // The way to obtain a client, since the constructor is protected. The thread, report manager,
  // video processor and observer are kept as plain pointers that hold no reference, so their
  // lifetime has to be arranged outside the client; the action utils and the MTR manager are kept
  // by counted reference.
  static rtc::scoped_refptr<MrlClient> Create(rtc::Thread* thread, const std::string& client_id,
                                              MrlReportStatusManager* report_status_manager,
                                              rtc::scoped_refptr<MrlActionUtils> action_utils,
                                              webrtc::VideoFramePreprocessor* video_processor,
                                              rtc::scoped_refptr<MtrClientManager> mtr_manager,
                                              MrlClientObserver* observer);

  // ---- lifecycle, entering and leaving (mrl_client.cc) ----
  void Init();
  void Destroy();
  // Copies `config`: the client keeps its room's configuration however the
  // engine reuses its own for the next room. None keeps the current one.
  void EnterRoom(const MrlJoinConfig* config);
  void ExitRoom();
  void SwitchRole(int role);
  // Ids 1 to 10 only (the receiver reads one digit); false sends nothing.
  bool SendCustomCmdMsg(int cmd_id, const std::string& text);
  bool SendSEIMsg(const char* data, int length, int repeat_count);

  // ---- local streams (mrl_client_local.cc) ----
  void StartLocalStream(int stream_type, bool is_screen,
                        rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source,
                        VideoSink* sink);
  void UpdateVideoSource(int stream_type,
                         rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source);
  // Sinks are handed over as plain pointers, so a renderer has to stay alive for as long as it is
  // registered and be removed before it is destroyed.
  void AddVideoSink(int stream_type, VideoSink* sink);
  void RemoveSink(int stream_type, VideoSink* sink);
  void StopLocalStream(int stream_type);
  void MuteLocalVideo(int stream_type, bool mute, bool only_existing);
  void StartLocalAudio(int api_quality);
  void StopLocalAudio();
  void MuteLocalAudio(bool mute);
  bool GetLocalAudioEnabled() const;
  void SetVideoEncoderParam(int stream_type, bool is_screen,
                            const std::optional<VideoEncParam>& params);
  void EnableSmallVideoStream(bool enable, bool apply_now, const VideoEncParam& params);
  void SetUserVideoSvcEnable(bool enable, int stream_type);
  void SetNetworkQosParam(const MrlNetworkQosParam& param);
  void SetVideoEncoderRotation(int rotation);
  void SetVideoEncoderMirror(int mirror);
  // Fits the small layer under the big one; false (nothing changed) when it
  // is not smaller and `force` is off.
  static bool AdjustSmallStreamParam(VideoEncParam* small, const VideoEncParam& big, bool force);

  // ---- remote users, streams and views (mrl_client_remote.cc) ----
  void StartRemoteView(const std::string& user_id, int stream_type, int video_profile,
                       VideoSink* sink);
  void StopRemoteView(const std::string& user_id, int stream_type);
  void StopAllRemoteView();
  void MuteRemoteVideoStream(const std::string& user_id, int stream_type, bool mute);
  void MuteAllRemoteVideoStreams(bool mute);
  void SetRemoteVideoStreamType(const std::string& user_id, int video_profile);
  void MuteRemoteAudio(const std::string& user_id, bool mute);
  void MuteAllRemoteAudio(bool mute);
  void SetRemoteAudioVolume(const std::string& user_id, int volume);
  void QueryUser(const std::vector<std::string>& ids);

  // ---- for the engine and tests ----
  const std::string& client_id() const { return client_id_; }
  // Refers to the client's own member, not to a snapshot: it must not be used after the client is
  // gone, and it shows later changes of the configuration.
  const MrlJoinConfig& join_config() const { return join_config_; }
  // Hands out a counted reference, which keeps the room client alive for the caller even if this
  // client lets go of its own. It can be null.
  rtc::scoped_refptr<MrlRoomClient> room_client() const { return room_client_; }
  // A borrowed pointer, null while there is no timer. The timer goes with the room, so fetch it
  // again for each use instead of storing it.
  const MrlIceReconnectedTimer* ice_reconnect_timer() const { return ice_reconnect_timer_.get(); }
  // The stream of a user's record; none when it is not a room stream.
  static MrlStream* AsStream(const rtc::scoped_refptr<MrlStreamInterface>& stream);
  rtc::scoped_refptr<MrlStream> GetLocalStream(int stream_type) const;
  rtc::scoped_refptr<MrlStream> GetRemoteStream(const std::string& user_id,
                                                int stream_type) const;
  bool small_stream_enabled() const { return small_stream_enabled_; }
  const VideoEncParam& big_enc_param() const { return big_enc_param_; }
  const VideoEncParam& small_enc_param() const { return small_enc_param_; }
  const std::optional<VideoEncParam>& screen_enc_param() const { return screen_enc_param_; }
  int audio_quality() const { return audio_quality_; }

 protected:
  // Protected together with the destructor, so a client can't be put on the stack or deleted by
  // hand; its life ends when the last counted reference is released.
  MrlClient(rtc::Thread* thread, const std::string& client_id,
            MrlReportStatusManager* report_status_manager,
            rtc::scoped_refptr<MrlActionUtils> action_utils,
            webrtc::VideoFramePreprocessor* video_processor,
            rtc::scoped_refptr<MtrClientManager> mtr_manager, MrlClientObserver* observer);
  ~MrlClient() override;

 private:
  // The renderers of one remembered view. (Remote audio plays out through
  // the device: a view has no audio sinks.)
  using ViewSinks = std::set<VideoSink*>;

  // MrlRoomClientObserver (mrl_client.cc, mrl_client_events.cc,
  // mrl_client_remote.cc).
  void OnRoomConnected(const std::string& url, const std::string& location) override;
  void OnRoomConnectLost() override;
  void OnRoomConnectFailed(const MrlError& error) override;
  void OnTryToReConnect() override;
  void OnRoomReconnectComplete(const std::string& url, const std::string& location) override;
  void OnChangeSignalNodeComplete(const MrlSignalNode& old_node,
                                  const MrlSignalNode& new_node) override;
  void OnSignalStatistics(const std::string& report) override;
  void OnEnterRoom(const std::string& call_id, const std::string& session_id,
                   int rpc_id) override;
  void OnLeaveRoom(int rpc_id) override;
  void OnRequestError(const MrlError& error, int request_type, const std::string& user_id,
                      const std::string& stream_id) override;
  void OnUserJoined(const std::string& room_id, rtc::scoped_refptr<MrlUser> user) override;
  void OnParticipantPublished(const std::string& room_id, const std::string& user_id,
                              const std::string& stream_id) override;
  void OnParticipantUnpublished(const std::string& room_id, const std::string& user_id,
                                const std::vector<std::string>& stream_ids) override;
  // Delivers a custom command to the engine. The addressee `to` is not looked at, and a message
  // that names another room or lacks the leading digit is dropped without telling the engine.
  void OnMessage(const std::string& room_id, const std::string& user_id, const std::string& to,
                 const std::string& msg, int seq) override;
  // The empty body drops these messages: custom commands reach the engine through OnMessage
  // instead.
  void OnCustomMessage(const std::string&, const std::string&, const std::string&,
                       const std::string&) override {}
  void OnPeerLeaveRoom(const std::string& room_id, const std::string& user_id) override;
  void OnEvicted(const std::string& room_id, bool is_local,
                 rtc::scoped_refptr<MrlUser> user) override;
  void OnUserRejoined(const std::string& info) override;
  // The room goes on after this event: a sync request is sent to restore the session, whereas
  // OnRoomClosed ends the room for good.
  void OnSessionClosed() override;
  void OnRoomClosed(const std::string& reason) override;
  void OnRoomError(const std::string&) override {}
  void OnStreamDisconnected(const std::string& user_id, const std::string& stream_id) override;
  // Renews the media of the whole room, local and remote, whichever ids come with the event.
  void OnRebuildMediaRelation(const std::string& room_id, const std::string& user_id) override;
  // Token events are ignored here: neither one reaches the engine or starts a request.
  void OnTokenWillExpire(int) override {}
  void OnTokenExpire() override {}

  // MrlStreamObserver (mrl_client_events.cc, mrl_client_local.cc).
  void OnFirstAudioFrame(const std::string& user_id) override;
  void OnFirstVideoFrameDecoded(const std::string& user_id, int32_t stream_type, int32_t width,
                                int32_t height, int32_t elapsed_ms) override;
  void OnSendFirstLocalVideoFrame(int32_t stream_type, int32_t profile) override;
  void OnSendFirstLocalAudioFrame() override;
  void OnUserVideoAvailable(const std::string& user_id, int32_t stream_type,
                            bool available) override;
  void OnUserAudioAvailable(const std::string& user_id, bool available) override;
  void OnRecvSEIMsg(const std::string& user_id, const std::string& message,
                    int32_t length) override;
  void OnVideoSwitch(const std::string& user_id, bool enabled, bool is_local) override;
  void OnStartStreamConnect(bool is_local, const std::string& stream_id, const MrlStreamInfo& info,
                            const std::string& offer, uint32_t sdp_session) override;
  void OnStopStreamConnect(const std::string& stream_id, bool is_local) override;
  // The streams have already switched their own state when this is called, so a refusal by the
  // server has to be undone. The three change flags say which parts the call altered, and the
  // sequence numbers go back to the stream with a refusal.
  void OnControlStream(const std::string& user_id, const std::string& stream_id,
                       int32_t stream_type, bool audio_enable, bool video_enable,
                       int32_t video_profile, bool audio_changed, bool video_changed,
                       bool profile_changed, int32_t audio_seq, int32_t video_seq,
                       int32_t profile_seq) override;
  // Reports the media channel's changes as actions and drives the retries: a failed connection
  // enters the stream in the timer, a connected one takes it out, and a disconnected one is only
  // reported.
  void OnConnectionStateChanged(const std::string& user_id, const std::string& stream_id,
                                bool is_local, ConnectionState state,
                                const std::string& remote_address) override;

  // MrlIceReconnectObserver (mrl_client_events.cc).
  void OnIceReconnectFailed(const std::string& user_id, const std::string& stream_id) override;
  // Called by the timer for an attempt. The restart is posted as a task and not done inside the
  // callback, because that task changes the timer's own entries.
  void OnIceReconnect(const std::string& user_id, const std::string& stream_id,
                      int32_t attempt) override;

  // Entering and leaving (mrl_client.cc).
  MrlJoinOptions JoinOptions(bool sync) const;
  void OnJoinResult(const MrlUserList& users, rtc::scoped_refptr<MrlRoomInfo> info);
  void OnSyncResult(const std::string& room_key, const std::string& call_id,
                    const MrlUserList& users, const std::vector<std::string>& stream_ids,
                    rtc::scoped_refptr<MrlRoomInfo> info);
  void CopyRoomInfo(const rtc::scoped_refptr<MrlRoomInfo>& info);
  void SendSyncRoomSignal();
  void ResetState();
  // The room is over for the local user: reset, the "leaveRoom" action with
  // `reason`, then the engine's call.
  void EndRoomByServer(int leave_reason, int exit_reason);
  // Where FilterError sends an error of the room sync request, so it is handled as a failed
  // recovery and not as an ordinary request error.
  void RecoverFailed(const std::string& message);
  // CheckLocalStreamNeedRestart uses room_client_ straight after a true result, so true has to
  // imply that the room client exists.
  bool IsRoomJoined() const;

  // Room events and recovery (mrl_client_events.cc).
  void FilterError(int code, const std::string& message, int request_type,
                   const std::string& user_id, const std::string& stream_id);
  // Gives null when there is no room client, when the user is unknown, or when the user's record
  // under that id is not a room stream. Callers test for null and let the event drop.
  rtc::scoped_refptr<MrlStream> FindStreamByStreamId(const std::string& user_id,
                                                     const std::string& stream_id) const;
  void ReStartStream(const std::string& user_id, const std::string& stream_id);
  // Restarts running local streams whose ids are not in `stream_ids`. An empty list therefore
  // restarts each running local stream that has no retry pending.
  void CheckLocalStreamNeedRestart(const std::vector<std::string>& stream_ids);
  void CheckReconnectIce();
  void StartReconnect(const std::string& user_id, const std::string& stream_id, int reason);
  // `with_count` is handed to the timer. The retry task in OnIceReconnect passes false as it
  // starts an attempt; a connection that came up, a departed user and a rebuild pass true.
  void RemoveFromRetries(const std::string& stream_id, bool with_count);
  // Shared by a remote user's leaving and eviction, which differ only in `reason`, a value of
  // MrlClientObserver that goes on to the engine unchanged.
  void RemoveUserStreams(const std::string& room_id, const std::string& user_id, int reason);
  // The forwarded stream events' common check.
  bool CanForward() const;

  // Local streams (mrl_client_local.cc).
  rtc::scoped_refptr<MrlStream> CreateLocalStream(int stream_type, bool is_screen);
  rtc::scoped_refptr<MrlStream> GetOrCreateLocalStream(int stream_type);
  std::vector<MrlVideoInfo> CameraLayers() const;
  std::vector<MrlVideoInfo> ScreenLayers() const;
  std::map<std::string, std::string> CameraAudioOptions() const;
  bool QosValue(int stream_type) const;
  void SendPublishStream(const std::string& stream_id, const MrlStreamInfo& info,
                         const std::string& offer, uint32_t sdp_session);
  void SendSubscribeStream(const std::string& stream_id, const MrlStreamInfo& info,
                           const std::string& offer, uint32_t sdp_session);

  // Remote side (mrl_client_remote.cc).
  void ParseUserStream(const std::string& room_id, const MrlUserList& users);
  void ProcessRemoteStream(const std::string& room_id, const std::string& user_id,
                           const rtc::scoped_refptr<MrlUser>& user,
                           const MrlStreamDescription& description);
  rtc::scoped_refptr<MrlStream> CreateRemoteStream(const std::string& room_id,
                                                   const std::string& user_id,
                                                   const MrlStreamDescription& description);
  void ApplyRemoteStreamSettings(const rtc::scoped_refptr<MrlStream>& stream);
  void ReleaseRemoteView(const rtc::scoped_refptr<MrlStream>& stream);
  bool IsBigSilentRoom() const { return join_config_.IsSilentRoom(); }
  // True only with both switches off: a room that receives audio automatically but not video gives
  // false.
  bool AutoReceiveNothing() const {
    return !join_config_.auto_recv_audio && !join_config_.auto_recv_video;
  }
  // Every stream of every remote user.
  std::vector<rtc::scoped_refptr<MrlStream>> AllRemoteStreams() const;
  static std::string ViewKey(const std::string& user_id, int stream_type);

  rtc::Thread* const thread_;
  std::unique_ptr<MrlInvokerHelper> invoker_;
  const std::string client_id_;
  // Null is an expected state, and the event handlers return early on it. A joined room is a
  // stronger condition, asked through IsRoomJoined.
  rtc::scoped_refptr<MrlRoomClient> room_client_;
  MrlReportStatusManager* const report_status_manager_;
  rtc::scoped_refptr<MrlActionUtils> action_utils_;
  webrtc::VideoFramePreprocessor* const video_processor_;
  rtc::scoped_refptr<MtrClientManager> mtr_manager_;
  // Not owned, and may be null. The event handlers still do their own work, such as closing
  // streams, and skip only the final call to the engine.
  MrlClientObserver* client_observer_;
  // Holds the streams waiting to be restarted. It is null when no room needs it, so a retry task
  // that runs late has to check it before touching it.
  std::unique_ptr<MrlIceReconnectedTimer> ice_reconnect_timer_;
  // Goes into the join action's report when a join fails, so it has to be set before the join
  // request is sent.
  int64_t join_start_ms_ = 0;
  // Its room_internal_Id is what incoming messages are compared with and what stream control
  // requests are addressed to.
  MrlJoinConfig join_config_;
  // Set by a successful join: a later connection failure is a failed
  // recovery, not a failed entry.
  bool entered_ = false;

  VideoEncParam big_enc_param_;
  VideoEncParam small_enc_param_;
  // Unlike the big and small parameters this one can be absent, so test it before reading; absent
  // is not the same as a default-built value.
  std::optional<VideoEncParam> screen_enc_param_;
  int audio_quality_ = 2;
  bool small_stream_enabled_ = false;
  // Three states: no value means that nothing was chosen for all users, which differs from an
  // explicit false. Testing only for true would merge the two. The audio member below works the
  // same way.
  std::optional<bool> mute_all_remote_video_;
  std::optional<bool> mute_all_remote_audio_;

  // The sets hold plain pointers and don't own the renderers. Being sets, they keep a renderer
  // once even if it is added twice to the same view.
  std::map<std::string, ViewSinks> remote_views_;
  // A missing key means that no choice was stored. Look it up with find: operator[] would insert
  // false and make it look like a choice. The same holds for the other maps of settings below.
  std::map<std::string, bool> remote_video_mute_;
  std::map<std::string, bool> remote_audio_mute_;
  std::map<std::string, double> remote_volume_;
  std::map<std::string, int> remote_video_profile_;
  std::map<int, bool> svc_enable_;
  std::map<int, bool> qos_degradation_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_CLIENT_H_
