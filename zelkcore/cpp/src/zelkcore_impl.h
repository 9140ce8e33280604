#ifndef ZELKCORE_IMPL_H_
#define ZELKCORE_IMPL_H_

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_factory.h"
#include "media/engine/audio_effecter.h"
#include "media/engine/media_player_mgr.h"
#include "media_player_core_hooks.h"
#include "modules/media_player/media_player_video_capture.h"
#include "net/mtr/mtr_client_manager.h"
#include "net/mtr/net_probe_observer.h"
#include "rtc_base/async_invoker.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_action_utils.h"
#include "sdk/sdk_base/mrl_device_info.h"
#include "sdk/sdk_base/mrl_error_reporter.h"
#include "sdk/sdk_base/mrl_log_reporter.h"
#include "sdk/zcore_control/bean/mrl_client_observer.h"
#include "sdk/zcore_control/bean/mrl_join_config.h"
#include "sdk/zcore_control/mrl_client.h"
#include "sdk/zcore_control/mrl_client_manager.h"
#include "sdk/zcore_control/mrl_data_channel.h"
#include "sdk/zcore_control/mrl_report_status.h"
#include "sdk/zcore_control/mrl_sniffer.h"
#include "sdk/zcore_custom/mrl_custom_adm.h"
#include "sdk/zcore_custom/mrl_custom_video_capture_mgr.h"
#include "vt/zcore_vt_request_manager.h"
#include "vt/zcore_vt_request_params.h"
#include "vt/zcore_vt_result.h"
#include "water_mark_manager.h"
#include "zcore_video_frame_preprocessor.h"
#include "zelkcore.h"
#include "zelkcore_audio_effect_manager_impl.h"
#include "zelkcore_engine_calls.h"
#include "zelkcore_media_player_manager_impl.h"
#include "zelkcore_pending_settings.h"
#include "zelkcore_video_render.h"

namespace zelk {

// The one engine of the process. All its state lives on "zelkcore_thread":
// public operations called elsewhere are carried there and waited for;
// application callbacks are posted to "zelkcore_notify_thread", which the
// engine never waits on. The observer operations of room control, the
// sniffer and the route probes come on those components' threads and only
// post to the engine thread.
class ZELKCoreImpl : public ZELKCore,
                     public MrlSnifferObserver,
                     public MrlClientObserver,
                     public NetProbeObserver {
 public:
  static constexpr int32_t kDefaultLogLevel = 2;

  ZELKCoreImpl();
  ~ZELKCoreImpl() override;
  ZELKCoreImpl(const ZELKCoreImpl&) = delete;
  ZELKCoreImpl& operator=(const ZELKCoreImpl&) = delete;

  // ZELKCore.
  void SetCallback(ZELKCoreCallback* callback) override;
  void SetDeviceMetricsProvider(ZELKCoreDeviceMetricsProvider* provider) override;
  int32_t RequestVT(const ZELKCoreVTParams* params, ZELKCoreVTCallback* callback) override;
  bool Initialize(const ZELKCoreGlobalConfig* config) override;
  bool Initialize(const ZELKCoreGlobalConfig* config, ZELKCoreMediaOption* option) override;
  void UnInitialize() override;
  int32_t CreateDataChannel() override;
  void DestroyDataChannel() override;
  int32_t SendDataByDC(const char* data, int32_t length) override;
  void SendLogReport(const char* text, int32_t length, int32_t level, int32_t module,
                     int32_t type) override;
  void SdkErrorReport(int32_t code, const char* message, int32_t message_length, const char* extra,
                      int32_t extra_length) override;
  int32_t CallExperimentalAPI(const char* json) override;
  int32_t EnterRoom(const ZELKCoreRoomParams* params) override;
  void ExitRoom() override;
  int32_t SwitchRole(int32_t role) override;
  int32_t SetDefaultStreamRecvMode(bool auto_recv_audio, bool auto_recv_video) override;
  int32_t SwitchRoom() override;
  int32_t ConnectOtherRoom(const char* room_id, const char* user_id) override;
  int32_t DisconnectOtherRoom() override;
  bool SendCustomCmdMsg(int32_t cmd_id, const char* data, int32_t length, bool reliable,
                        bool ordered) override;
  bool SendSEIMsg(const char* data, int32_t length, int32_t repeat_count) override;
  int32_t StartLocalPreview(webrtc::VideoTrackSourceInterface* source,
                            ZELKCoreVideoSink* view) override;
  int32_t UpdateVideoSource(int32_t stream_type,
                            webrtc::VideoTrackSourceInterface* source) override;
  void StopLocalPreview() override;
  int32_t MuteLocalVideo(int32_t stream_type, bool mute) override;
  void SetVideoMuteImage(const ZELKCoreImageBuffer* image, int32_t fps) override;
  int32_t StartRemoteView(const char* user_id, int32_t stream_type,
                          ZELKCoreVideoSink* view) override;
  void StopRemoteView(const char* user_id, int32_t stream_type) override;
  void StopAllRemoteView() override;
  int32_t MuteRemoteVideoStream(const char* user_id, int32_t stream_type, bool mute) override;
  int32_t MuteAllRemoteVideoStreams(bool mute) override;
  void SetVideoEncoderParam(const ZELKCoreVideoEncParam* params) override;
  void SetNetworkQosParam(const ZELKCoreNetworkQosParam* params) override;
  void SetVideoEncoderRotation(int32_t rotation) override;
  void SetVideoEncoderMirror(bool mirror) override;
  void EnableSmallVideoStream(bool enable, const ZELKCoreVideoEncParam* params) override;
  void SetRemoteVideoStreamType(const char* user_id, int32_t stream_type) override;
  void SetVideoFallbackEnable(bool enable) override;
  void SetVideoSvcEnable(bool enable, int32_t stream_type) override;
  void SetWaterMark(int32_t stream_type, const uint8_t* data, int32_t src_type, int32_t width,
                    int32_t height, bool preview, float x, float y, float w) override;
  void StartLocalAudio(int32_t quality) override;
  void StopLocalAudio() override;
  void MuteLocalAudio(bool mute) override;
  void MuteRemoteAudio(const char* user_id, bool mute) override;
  void MuteAllRemoteAudio(bool mute) override;
  void SetRemoteAudioVolume(const char* user_id, int32_t volume) override;
  void SetAudioCaptureVolume(int32_t volume) override;
  int32_t GetAudioCaptureVolume() override;
  void SetAudioPlayoutVolume(int32_t volume) override;
  int32_t GetAudioPlayoutVolume() override;
  void EnableAudioVolumeEvaluation(int32_t interval_ms, bool enable_vad) override;
  void Reserved1() override {}
  void Reserved2() override {}
  void Reserved3() override {}
  void Reserved4() override {}
  void Reserved5() override {}
  void EnableVoiceEarMonitor(bool enable) override;
  void SetVoiceEarMonitorVolume(int32_t volume) override;
  void EnableFakeAudioSourcePlay(bool enable) override;
  void StartScreenCapture(int32_t stream_type, const ZELKCoreVideoEncParam* params,
                          webrtc::VideoTrackSourceInterface* source,
                          ZELKCoreVideoSink* view) override;
  void StopScreenCapture() override;
  void PauseScreenCapture() override;
  void ResumeScreenCapture() override;
  void SetSubStreamEncoderParam(const ZELKCoreVideoEncParam* params) override;
  void EnableCustomVideoCapture(int32_t stream_type, bool enable,
                                webrtc::VideoTrackSourceInterface* source) override;
  void SendCustomVideoData(int32_t stream_type, const ZELKCoreVideoFrame* frame) override;
  void EnableCustomAudioCapture(bool enable) override;
  void Reserved6() override {}
  void EnableMixExternalAudioFrame(bool publish, bool playout) override;
  void SetMixExternalAudioProvider(ZELKCoreExternalAudioProvider* provider) override;
  int32_t MixExternalAudioFrame(ZELKCoreAudioFrame* frame) override;
  void SetMixExternalAudioVolume(int32_t publish_volume, int32_t playout_volume) override;
  int64_t GetCurrentTimeMs() override;
  int32_t SetLocalVideoRenderCallback(int32_t pixel_format, int32_t buffer_type,
                                      ZELKCoreVideoRenderCallback* callback) override;
  int32_t SetRemoteVideoRenderCallback(const char* user_id, int32_t pixel_format,
                                       int32_t buffer_type,
                                       ZELKCoreVideoRenderCallback* callback) override;
  int32_t SetAudioFrameCallback(ZELKCoreAudioFrameCallback* callback) override;
  int32_t Reserved7() override { return 0; }
  int32_t Reserved8() override { return 0; }
  int32_t Reserved9() override { return 0; }
  int32_t Reserved10() override { return 0; }
  void Reserved11() override {}
  int32_t Reserved12() override { return 0; }
  void Reserved13() override {}
  int32_t Reserved14() override { return 0; }
  void Reserved15() override {}
  void Reserved16() override {}
  void Reserved17() override {}
  void Reserved18() override {}
  void Reserved19() override {}
  void Reserved20() override {}
  void Reserved21() override {}
  ZELKCoreAudioEffectManager* GetAudioEffectManager() override;
  ZELKCoreMediaPlayerManager* GetMediaPlayerManager() override;
  void SetLogLevel(int32_t level) override;
  void SetLogCallback(ZELKCoreLogCallback* callback) override;

  // The media-player hooks (MediaPlayerCoreHooks through player_hooks()).
  int32_t StartMediaPlayer(int32_t player_id) override;
  int32_t StopMediaPlayer(int32_t player_id) override;
  int32_t PlayerMuteLocalVideo(int32_t player_id, bool mute) override;
  void UpdatePlayerEncParam(int32_t player_id, int32_t width, int32_t height, int32_t fps,
                            int32_t bitrate) override;

  // MrlSnifferObserver.
  void OnSnifferFailed(MrlSniffer* sniffer, int32_t code, const std::string& message,
                       const std::string& server) override;
  void OnSnifferCompleted(MrlSniffer* sniffer, const std::string& result) override;

  // MrlClientObserver.
  void OnConnectLost() override;
  void OnTryToReConnect() override;
  void OnReConnectComplete() override;
  void OnError(int32_t code, const std::string& message) override;
  void OnEnterRoomSucceed(uint32_t elapsed_ms, MrlClient* client) override;
  void OnEnterRoomFailed(const std::string& client_id, int32_t code,
                         const std::string& message) override;
  void OnSyncRoom() override;
  void OnExitRoom(const std::string& client_id, int32_t reason) override;
  void OnQueryUser(const std::vector<std::string>& queried_ids,
                   const std::vector<std::string>& returned_ids) override;
  void OnRoomRecoverFailed(const std::string& client_id, int32_t code,
                           const std::string& message) override;
  void OnRemoteUserEnterRoom(const std::string& room_id, const std::string& user_id) override;
  void OnRemoteUserExitRoom(const std::string& room_id, const std::string& user_id,
                            int32_t reason) override;
  void OnFirstAudioFrame(const std::string& user_id) override;
  void OnFirstVideoFrameDecoded(const std::string& user_id, int32_t stream_type, int32_t width,
                                int32_t height, int32_t elapsed_ms) override;
  void OnSendFirstLocalVideoFrame(int32_t api_video_stream_type) override;
  void OnSendFirstLocalAudioFrame() override;
  void OnUserVideoAvailable(const std::string& user_id, int32_t stream_type,
                            bool available) override;
  void OnUserAudioAvailable(const std::string& user_id, bool available) override;
  void OnControlStreamFailed(const std::string& user_id, int32_t stream_type, int32_t control_type,
                             bool enable) override;
  void OnRecvCustomCmdMsg(const std::string& user_id, int32_t command_id, int32_t seq,
                          const std::string& text, int32_t length) override;
  void OnRecvSEIMsg(const std::string& user_id, const std::string& message,
                    int32_t length) override;
  void OnVideoSwitch(const std::string& user_id, bool enabled, bool is_local) override;
  void OnReserved1() override {}
  void OnReserved2() override {}
  void OnReserved3() override {}
  void OnReserved4() override {}

  // NetProbeObserver.
  void OnNetProbeResult(const std::string& ip, const std::string& report) override;

  // The view the media-player manager is given.
  MediaPlayerCoreHooks* player_hooks() { return &hooks_view_; }
  rtc::Thread* engine_thread() const { return engine_thread_.get(); }
  rtc::Thread* notify_thread() const { return notify_thread_.get(); }
  bool initialized() const { return initialized_.load(); }

  // For tests: what the engine holds (read on the engine thread).
  const MrlDeviceInfo& device_info_for_testing() const { return device_info_; }
  const MrlJoinConfig& join_config_for_testing() const { return join_config_; }
  const PendingRoomSettings& pending_for_testing() const { return pending_; }
  const ZcoreVTRequestParams& vt_params_for_testing() const { return vt_params_; }
  rtc::scoped_refptr<MrlClient> room_client_for_testing() const { return RoomClient(); }
  int32_t log_level_for_testing() const { return log_level_; }
  bool custom_audio_capture_for_testing() const { return enable_custom_audio_capture_; }

 private:
  // The hooks seen by the media-player manager; MuteLocalVideo would clash
  // with the public operation of the same signature.
  class HooksView : public MediaPlayerCoreHooks {
   public:
    explicit HooksView(ZELKCoreImpl* engine) : engine_(engine) {}
    int32_t StartMediaPlayer(int32_t player_id) override;
    int32_t StopMediaPlayer(int32_t player_id) override;
    int32_t MuteLocalVideo(int32_t player_id, bool mute) override;
    void UpdatePlayerEncParam(int32_t player_id, int32_t width, int32_t height, int32_t fps,
                              int32_t bitrate) override;

   private:
    ZELKCoreImpl* const engine_;
  };

  bool InitializeInternal(const ZELKCoreGlobalConfig& config, ZELKCoreMediaOption* option);
  void UnInitializeInternal();
  // The room clean-up shared by ExitRoom and UnInitialize.
  void ClearRoom();
  // Posts `event` to the notify thread. It is dropped when UnInitialize runs
  // before it, or when no callback is set then ("zelkcore callback is
  // nullptr"). A `line` is logged there first, reported with `module_flags`.
  void Notify(std::function<void(ZELKCoreCallback*)> event, std::string line = std::string(),
              uint32_t module_flags = 0);
  void NotifyError(const std::string& app_id, const std::string& room_key,
                   const std::string& user_id, int32_t code, const std::string& message);
  void NotifyWarning(int32_t code, const std::string& message);
  // Stands in for the exit notification of a room client that UnInitialize
  // destroyed: OnExitRoom(0), once, whatever UnInitialize drops.
  void ReplenishLeaveRoomCallback();
  // Runs `task` on the engine thread when room control's events still find
  // the engine initialised (checked again there).
  void PostToEngine(const rtc::Location& from, std::function<void()> task);
  void ApplyLogLevel(int32_t level);
  void ClearDataChannel();
  void ApplyGlobalConfig(const Json::Value& section);
  void ApplyAudioConfig(const Json::Value& section);
  // The room's own trials go to the application's text (an empty one too,
  // so no earlier room's trials stay); the service settings to the rest.
  void InitFieldTrials(const ZcoreVTResult& result);
  // A VT outcome to the application's VT callback, on the notify thread.
  void OnVTOutcome(int outcome, const std::string& text, int32_t code, const std::string& message);
  // The audio device module of the process-wide resources, or null (logs
  // "ADM is nullptr").
  rtc::scoped_refptr<webrtc::AudioDeviceModule> ResourceAdm();
  // The room client of the join configuration's client id, or null.
  rtc::scoped_refptr<MrlClient> RoomClient() const;
  // Hands what was asked for before the room to its new client.
  void ApplyPendingSettings(MrlClient* client);
  // The local render's user: the room's local user, or the preview's key
  // before any room.
  std::string LocalRenderKey() const;
  // The managers as callers on other threads see them (under managers_mu_).
  rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> AudioEffectManager();
  rtc::scoped_refptr<ZELKCoreMediaPlayerManagerImpl> MediaPlayerManager();
  // Drops the media player's video from the camera's place without
  // stopping the player.
  void OnlyStopLocalPreview();
  // The source of a local stream: the room client's, or the pending
  // preview's before a room.
  void UpdateVideoSourceInternal(int32_t internal_type,
                                 rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source);
  // Unwires the pending preview's render from its source, then drops it.
  void DropPendingPreview();
  // Destroys the client of a room that ended by room control's report.
  // When that was the engine's current room, not one being left, the
  // camera preview and the screen share end with it.
  void DestroyEndedRoomClient(const std::string& client_id);

  // Engine-thread state.
  std::atomic<bool> initialized_{false};
  std::atomic<ZELKCoreCallback*> callback_{nullptr};
  ZELKCoreDeviceMetricsProvider* metrics_provider_ = nullptr;
  std::unique_ptr<ZcoreVTRequestManager> vt_manager_;
  ZcoreVTRequestParams vt_params_;
  ZELKCoreVTCallback* vt_callback_ = nullptr;
  MrlDeviceInfo device_info_;
  rtc::scoped_refptr<webrtc::AudioEffecter> audio_effecter_;
  rtc::scoped_refptr<webrtc::MediaPlayerMgr> media_player_module_;
  rtc::scoped_refptr<MrlLogReporter> log_reporter_;
  int32_t log_level_ = kDefaultLogLevel;
  rtc::scoped_refptr<MrlActionUtils> action_utils_;
  rtc::scoped_refptr<MrlErrorReporter> error_reporter_;
  // Also read by the manager getters and MixExternalAudioFrame on callers'
  // threads: written under managers_mu_, taken as counted references.
  std::mutex managers_mu_;
  rtc::scoped_refptr<ZELKCoreAudioEffectManagerImpl> audio_effect_manager_;
  rtc::scoped_refptr<ZELKCoreMediaPlayerManagerImpl> media_player_manager_;
  std::unique_ptr<MirelVideoRenderMgr> render_mgr_;
  std::unique_ptr<MrlDataChannel> data_channel_;
  std::unique_ptr<MrlSniffer> sniffer_;
  rtc::scoped_refptr<MtrClientManager> mtr_manager_;
  std::unique_ptr<MrlReportStatusManager> report_status_manager_;
  std::unique_ptr<MrlClientManager> client_manager_;
  MrlJoinConfig join_config_;
  // Also read on callers' threads (SendCustomVideoData): written under
  // source_mu_, so a caller takes its own reference before delivering.
  rtc::scoped_refptr<MrlCustomVideoCaptureMgr> custom_video_capture_mgr_;
  rtc::scoped_refptr<MrlCustomAdm> custom_adm_;
  bool enable_custom_audio_capture_ = false;
  rtc::scoped_refptr<WaterMarkManager> watermark_mgr_;
  // Given to every room client; outlives them.
  ZcoreVideoFramePreprocessor preprocessor_;
  std::unique_ptr<webrtc::TaskQueueFactory> task_queue_factory_;
  bool room_active_ = false;
  PendingRoomSettings pending_;
  // The application's own wish for local audio (1 on, 0 off).
  int32_t local_audio_enabled_ = 0;
  // A media player's video has the camera's place.
  bool already_player_preview_ = false;
  bool already_local_preview_ = false;
  bool already_screen_capture_ = false;
  int32_t screen_capture_stream_type_ = 1;
  int32_t player_preview_id_ = -1;
  rtc::scoped_refptr<MediaPlayerVideoCapture> player_video_capture_;
  std::optional<ZELKCoreVideoEncParam> video_enc_param_;
  std::optional<ZELKCoreVideoEncParam> sub_stream_enc_param_;
  // Internal stream type to whether the application pushes its frames.
  std::map<int32_t, bool> custom_video_capture_enabled_;

  std::mutex source_mu_;

  // Bumped by UnInitialize: notifications posted before it are dropped.
  std::atomic<uint64_t> notify_generation_{0};

  HooksView hooks_view_{this};
  std::unique_ptr<rtc::Thread> engine_thread_;
  std::unique_ptr<rtc::Thread> notify_thread_;
  std::unique_ptr<EngineCalls> calls_;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
};

}  // namespace zelk

#endif  // ZELKCORE_IMPL_H_
