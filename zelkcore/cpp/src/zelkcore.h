#ifndef ZELKCORE_H_
#define ZELKCORE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "api/video/video_track_source_interface.h"
#include "zelkcore_audio_effect_manager.h"
#include "zelkcore_callbacks.h"
#include "zelkcore_defines.h"
#include "zelkcore_media_player_manager.h"

namespace zelk {

class MrlClient;
class MrlSniffer;

using ZELKCoreVideoSink = rtc::VideoSinkInterface<webrtc::VideoFrame>;

// The engine as the bindings drive it. The slot order is fixed: the
// bindings and the engine are built against it, so operations are only ever
// appended by the table they come from. Every operation may be called from
// any thread; the engine carries it to "zelkcore_thread". Integer results
// are 0 for success and small negative codes for refusals. Interfaces and
// records handed in stay the caller's.
class ZELKCore {
 public:
  virtual ~ZELKCore() = default;

  virtual void SetCallback(ZELKCoreCallback* callback) = 0;
  virtual void SetDeviceMetricsProvider(ZELKCoreDeviceMetricsProvider* provider) = 0;
  virtual int32_t RequestVT(const ZELKCoreVTParams* params, ZELKCoreVTCallback* callback) = 0;
  // Without a media option nothing can be built: always false.
  virtual bool Initialize(const ZELKCoreGlobalConfig* config) = 0;
  virtual bool Initialize(const ZELKCoreGlobalConfig* config, ZELKCoreMediaOption* option) = 0;
  virtual void UnInitialize() = 0;
  virtual int32_t CreateDataChannel() = 0;
  virtual void DestroyDataChannel() = 0;
  virtual int32_t SendDataByDC(const char* data, int32_t length) = 0;
  virtual void SendLogReport(const char* text, int32_t length, int32_t level, int32_t module,
                             int32_t type) = 0;
  virtual void SdkErrorReport(int32_t code, const char* message, int32_t message_length,
                              const char* extra, int32_t extra_length) = 0;
  virtual int32_t CallExperimentalAPI(const char* json) = 0;
  virtual int32_t EnterRoom(const ZELKCoreRoomParams* params) = 0;
  virtual void ExitRoom() = 0;
  virtual int32_t SwitchRole(int32_t role) = 0;
  virtual int32_t SetDefaultStreamRecvMode(bool auto_recv_audio, bool auto_recv_video) = 0;
  virtual int32_t SwitchRoom() = 0;
  virtual int32_t ConnectOtherRoom(const char* room_id, const char* user_id) = 0;
  virtual int32_t DisconnectOtherRoom() = 0;
  virtual bool SendCustomCmdMsg(int32_t cmd_id, const char* data, int32_t length, bool reliable,
                                bool ordered) = 0;
  virtual bool SendSEIMsg(const char* data, int32_t length, int32_t repeat_count) = 0;

  // Local video.
  virtual int32_t StartLocalPreview(webrtc::VideoTrackSourceInterface* source,
                                    ZELKCoreVideoSink* view) = 0;
  virtual int32_t UpdateVideoSource(int32_t stream_type,
                                    webrtc::VideoTrackSourceInterface* source) = 0;
  virtual void StopLocalPreview() = 0;
  virtual int32_t MuteLocalVideo(int32_t stream_type, bool mute) = 0;
  virtual void SetVideoMuteImage(const ZELKCoreImageBuffer* image, int32_t fps) = 0;

  // Remote video.
  virtual int32_t StartRemoteView(const char* user_id, int32_t stream_type,
                                  ZELKCoreVideoSink* view) = 0;
  virtual void StopRemoteView(const char* user_id, int32_t stream_type) = 0;
  virtual void StopAllRemoteView() = 0;
  virtual int32_t MuteRemoteVideoStream(const char* user_id, int32_t stream_type, bool mute) = 0;
  virtual int32_t MuteAllRemoteVideoStreams(bool mute) = 0;

  // Encoding.
  virtual void SetVideoEncoderParam(const ZELKCoreVideoEncParam* params) = 0;
  virtual void SetNetworkQosParam(const ZELKCoreNetworkQosParam* params) = 0;
  virtual void SetVideoEncoderRotation(int32_t rotation) = 0;
  virtual void SetVideoEncoderMirror(bool mirror) = 0;
  virtual void EnableSmallVideoStream(bool enable, const ZELKCoreVideoEncParam* params) = 0;
  virtual void SetRemoteVideoStreamType(const char* user_id, int32_t stream_type) = 0;
  virtual void SetVideoFallbackEnable(bool enable) = 0;
  virtual void SetVideoSvcEnable(bool enable, int32_t stream_type) = 0;
  // `data` is width x height x 4 bytes, pixel order by `src_type`; null
  // removes the stream's watermark.
  virtual void SetWaterMark(int32_t stream_type, const uint8_t* data, int32_t src_type,
                            int32_t width, int32_t height, bool preview, float x, float y,
                            float w) = 0;

  // Audio.
  virtual void StartLocalAudio(int32_t quality) = 0;
  virtual void StopLocalAudio() = 0;
  virtual void MuteLocalAudio(bool mute) = 0;
  virtual void MuteRemoteAudio(const char* user_id, bool mute) = 0;
  virtual void MuteAllRemoteAudio(bool mute) = 0;
  virtual void SetRemoteAudioVolume(const char* user_id, int32_t volume) = 0;
  // Software volumes in percent, 0 to 150.
  virtual void SetAudioCaptureVolume(int32_t volume) = 0;
  virtual int32_t GetAudioCaptureVolume() = 0;
  virtual void SetAudioPlayoutVolume(int32_t volume) = 0;
  virtual int32_t GetAudioPlayoutVolume() = 0;
  virtual void EnableAudioVolumeEvaluation(int32_t interval_ms, bool enable_vad) = 0;
  virtual void Reserved1() = 0;  // reserved slots do nothing
  virtual void Reserved2() = 0;
  virtual void Reserved3() = 0;
  virtual void Reserved4() = 0;
  virtual void Reserved5() = 0;
  virtual void EnableVoiceEarMonitor(bool enable) = 0;
  virtual void SetVoiceEarMonitorVolume(int32_t volume) = 0;
  virtual void EnableFakeAudioSourcePlay(bool enable) = 0;

  // Screen sharing, custom capture, external audio.
  virtual void StartScreenCapture(int32_t stream_type, const ZELKCoreVideoEncParam* params,
                                  webrtc::VideoTrackSourceInterface* source,
                                  ZELKCoreVideoSink* view) = 0;
  virtual void StopScreenCapture() = 0;
  virtual void PauseScreenCapture() = 0;
  virtual void ResumeScreenCapture() = 0;
  virtual void SetSubStreamEncoderParam(const ZELKCoreVideoEncParam* params) = 0;
  virtual void EnableCustomVideoCapture(int32_t stream_type, bool enable,
                                        webrtc::VideoTrackSourceInterface* source) = 0;
  // Runs on the caller's thread.
  virtual void SendCustomVideoData(int32_t stream_type, const ZELKCoreVideoFrame* frame) = 0;
  // Read by the next Initialize.
  virtual void EnableCustomAudioCapture(bool enable) = 0;
  virtual void Reserved6() = 0;
  virtual void EnableMixExternalAudioFrame(bool publish, bool playout) = 0;
  virtual void SetMixExternalAudioProvider(ZELKCoreExternalAudioProvider* provider) = 0;
  // Runs on the caller's thread: -1 null frame, -2 not initialised, then the
  // audio-effect manager's codes.
  virtual int32_t MixExternalAudioFrame(ZELKCoreAudioFrame* frame) = 0;
  virtual void SetMixExternalAudioVolume(int32_t publish_volume, int32_t playout_volume) = 0;
  // The engine's monotonic clock; no thread hop.
  virtual int64_t GetCurrentTimeMs() = 0;

  // Raw frames for native applications.
  virtual int32_t SetLocalVideoRenderCallback(int32_t pixel_format, int32_t buffer_type,
                                              ZELKCoreVideoRenderCallback* callback) = 0;
  virtual int32_t SetRemoteVideoRenderCallback(const char* user_id, int32_t pixel_format,
                                               int32_t buffer_type,
                                               ZELKCoreVideoRenderCallback* callback) = 0;
  virtual int32_t SetAudioFrameCallback(ZELKCoreAudioFrameCallback* callback) = 0;
  virtual int32_t Reserved7() = 0;  // reserved slots that return 0
  virtual int32_t Reserved8() = 0;
  virtual int32_t Reserved9() = 0;
  virtual int32_t Reserved10() = 0;
  virtual void Reserved11() = 0;
  virtual int32_t Reserved12() = 0;
  virtual void Reserved13() = 0;
  virtual int32_t Reserved14() = 0;
  virtual void Reserved15() = 0;
  virtual void Reserved16() = 0;
  virtual void Reserved17() = 0;
  virtual void Reserved18() = 0;
  virtual void Reserved19() = 0;
  virtual void Reserved20() = 0;
  virtual void Reserved21() = 0;

  // The managers live from Initialize to UnInitialize (null outside); no
  // thread hop.
  virtual ZELKCoreAudioEffectManager* GetAudioEffectManager() = 0;
  virtual ZELKCoreMediaPlayerManager* GetMediaPlayerManager() = 0;
  // Need no initialisation and survive UnInitialize.
  virtual void SetLogLevel(int32_t level) = 0;
  virtual void SetLogCallback(ZELKCoreLogCallback* callback) = 0;

  // What the engine's own observers receive, seen through this table.
  // Applications do not call them.
  // The media-player hooks (MediaPlayerCoreHooks; its MuteLocalVideo slot).
  virtual int32_t StartMediaPlayer(int32_t player_id) = 0;
  virtual int32_t StopMediaPlayer(int32_t player_id) = 0;
  virtual int32_t PlayerMuteLocalVideo(int32_t player_id, bool mute) = 0;
  virtual void UpdatePlayerEncParam(int32_t player_id, int32_t width, int32_t height, int32_t fps,
                                    int32_t bitrate) = 0;
  // MrlSnifferObserver.
  virtual void OnSnifferFailed(MrlSniffer* sniffer, int32_t code, const std::string& message,
                               const std::string& server) = 0;
  // MrlClientObserver, in its order.
  virtual void OnConnectLost() = 0;
  virtual void OnTryToReConnect() = 0;
  virtual void OnReConnectComplete() = 0;
  virtual void OnError(int32_t code, const std::string& message) = 0;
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
  virtual void OnFirstAudioFrame(const std::string& user_id) = 0;
  virtual void OnFirstVideoFrameDecoded(const std::string& user_id, int32_t stream_type,
                                        int32_t width, int32_t height, int32_t elapsed_ms) = 0;
  virtual void OnSendFirstLocalVideoFrame(int32_t api_video_stream_type) = 0;
  virtual void OnSendFirstLocalAudioFrame() = 0;
  virtual void OnUserVideoAvailable(const std::string& user_id, int32_t stream_type,
                                    bool available) = 0;
  virtual void OnUserAudioAvailable(const std::string& user_id, bool available) = 0;
  virtual void OnControlStreamFailed(const std::string& user_id, int32_t stream_type,
                                     int32_t control_type, bool enable) = 0;
  virtual void OnRecvCustomCmdMsg(const std::string& user_id, int32_t command_id, int32_t seq,
                                  const std::string& text, int32_t length) = 0;
  virtual void OnRecvSEIMsg(const std::string& user_id, const std::string& message,
                            int32_t length) = 0;
  virtual void OnVideoSwitch(const std::string& user_id, bool enabled, bool is_local) = 0;
  virtual void OnReserved1() = 0;
  virtual void OnReserved2() = 0;
  virtual void OnReserved3() = 0;
  virtual void OnReserved4() = 0;
  // NetProbeObserver.
  virtual void OnNetProbeResult(const std::string& ip, const std::string& report) = 0;
};

// The process-wide engine: made on the first call, the same object after.
// Both take a process-wide lock, so they may be called from any thread but
// the engine's own (inside its callbacks they refuse: null, nothing done).
ZELKCore* CreateZELKCoreInstance();
// Uninitialises and deletes the engine, if there is one.
void DestroyZELKCoreInstance();

}  // namespace zelk

#endif  // ZELKCORE_H_
