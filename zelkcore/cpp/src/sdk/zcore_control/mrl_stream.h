#ifndef SDK_ZCORE_CONTROL_MRL_STREAM_H_
#define SDK_ZCORE_CONTROL_MRL_STREAM_H_

#include <json/json.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/data_channel_interface.h"
#include "api/media_frame_observers.h"
#include "api/media_stream_interface.h"
#include "api/scoped_refptr.h"
#include "api/stats_types.h"
#include "api/video/video_frame.h"
#include "api/video/video_frame_preprocessor.h"
#include "api/video/video_sink_interface.h"
#include "rtc_base/ref_count.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "net/mtr/mtr_client_manager.h"
#include "rtc_base/thread.h"
#include "sdk/sdk_base/mrl_action_utils.h"
#include "sdk/sdk_base/mrl_error.h"
#include "sdk/sdk_base/mrl_invoker_helper.h"
#include "sdk/zcore_control/bean/mrl_stats_snapshot.h"
#include "sdk/zcore_control/bean/mrl_stream_config.h"
#include "sdk/zcore_control/bean/mrl_stream_info.h"
#include "sdk/zcore_control/bean/mrl_stream_interface.h"
#include "sdk/zcore_control/mrl_report_status_stream.h"
#include "sdk/zcore_control/mrl_stream_observer.h"
#include "sdk/zcore_net/mrl_observer_registry.h"
#include "sdk/zcore_webrtc/mrl_connection_state.h"

namespace zelk {

class MrlReportStatusManager;
class MrlWebRTCPeer;
class MrlStreamEncodedHooks;

// Negotiation states; names from StreamStateName.
enum class MrlStreamState {
  kStop = 0,
  kStart = 1,
  kHasOffer = 2,
  kHasAnswer = 3,
  kConnected = 4,
  kDisconnect = 5,
  kRestart = 6,
};

// Events of a stream's life, logged only; names from StreamActionName.
enum class MrlStreamEvent {
  kStreamAdded = 0,
  kPreview = 1,
  kPublish = 2,
  kSubscribe = 3,
  kGetOffer = 4,
  kGetAnswer = 5,
  kRestart = 6,
  kUnSubscribe = 7,
  kUnPublish = 8,
  kUnPreview = 9,
  kStreamRemoved = 10,
  kClose = 11,
  kDestroy = 12,
};

// Bits of what one negotiation is waiting for.
enum MrlStreamPending : uint32_t {
  kPendingAudio = 0x01,     // an audio change waits for the answer
  kPendingVideo = 0x02,     // a video change waits for the answer
  kPendingOffer = 0x04,     // the offer of this negotiation is made
  kPendingAnswer = 0x08,    // its answer is applied
  kPendingProfile = 0x10,   // a video-profile change waits for the answer (remote)
  kPendingSetRate = 0x20,   // "setrate" waits for the media-server channel
  kPendingRole = 0x40,      // "changeStreamRole" waits for the media-server channel
  kPendingQoeVideo = 0x80,  // a local video change waits for the server to switch video on
};

// One media stream of a room: the local user's published camera or screen,
// or another user's subscribed stream. It owns the media peer of its
// negotiations (MrlWebRTCPeer), runs the negotiation state machine on the
// offers and answers the room-level client carries, and reports through
// MrlStreamObserver.
//
// Every operation and every peer signal runs on `thread` (the owning
// client's). The statistics callbacks and DispatchReportStatus may come
// from other threads and are moved there. No lock is held while the
// observer is called, so it may call back into the stream.
class MrlStream : public MrlStreamInterface,
                  public MrlReportStatusStream,
                  public webrtc::StreamStatisticsObserver,
                  public sigslot::has_slots<> {
 public:
  // The sizes of a SEI message SendSEIMsg takes: it travels as
  // zero-terminated text.
  static constexpr int kMaxSeiLength = 999;

  // `config` and `thread` are required; the others may be null.
  // `video_processor` is handed to local video sources and must outlive the
  // stream; `encoded_data` installs the encoded-data hooks.
  static rtc::scoped_refptr<MrlStream> Create(
      const std::string& room_id, const std::string& user_id,
      rtc::scoped_refptr<MrlStreamConfig> config, MrlReportStatusManager* stats_report_manager,
      rtc::scoped_refptr<MrlActionUtils> action_utils,
      webrtc::VideoFramePreprocessor* video_processor,
      rtc::scoped_refptr<MtrClientManager> mtr_manager, bool encoded_data,
      MrlStreamObserver* observer, rtc::Thread* thread);

  // Both bases count references; the stream's object counts once.
  void AddRef() const override = 0;
  rtc::RefCountReleaseStatus Release() const override = 0;

  // ---- negotiation ----
  // Leaves the current peer's signals, takes `peer` and connects to its
  // signals (none: only leaves).
  void SetWebRTCPeer(rtc::scoped_refptr<MrlWebRTCPeer> peer);
  void Publish();      // local
  void Subscribe();    // remote
  void UnPublish();    // local
  void UnSubscribe();  // remote
  // A new negotiation on a new connection.
  void ReStartStream();
  // The server's answer to the offer of `sdp_session`; an answer of an
  // earlier negotiation is dropped.
  void OnSetAnswer(const std::string& answer, uint32_t sdp_session);

  // ---- MrlStreamInterface ----
  std::string GetStreamId() const override { return stream_id_; }
  int GetStreamType() const override;
  // Destroyed or stopped.
  bool IsStopped() const override;
  // Stops without telling the observer.
  void Close() override;
  // Final: stops, releases the peer and leaves its signals.
  void Destroy() override;
  void UpdateRemoteStreamInfo(const MrlRemoteStreamInfo& info) override;

  // ---- MrlReportStatusStream ----
  void GetStats(webrtc::StatsObserver* observer) override;
  void DispatchReportStatus(rtc::scoped_refptr<MrlStatsSnapshot> snapshot) override;

  // ---- statistics of the peer connection (platform threads) ----
  void OnAudioLevel(double level) override;
  void OnSenderHistogramsUpdated(const std::string& text) override;
  void OnReceiverHistogramsUpdated(const std::string& text) override;
  void OnAdaptationChanged(const std::string& text) override;

  // ---- status reports ----
  void StartGetStatus(int interval_ms);
  void StopGetStatus();

  // ---- operations of the client ----
  void Preview();    // local
  void UnPreview();  // local
  void EnableAudio(bool enable);
  void EnableVideo(bool enable);
  // `profile`: 1 big, 0 small. Remote.
  void ToggleVideoStream(int profile, bool force);
  // Reverts the changes of a refused "controlStream" whose counters are
  // still current. False when the stream is destroyed or stopped.
  bool FallbackControl(bool audio_failed, bool video_failed, bool profile_failed, int audio_seq,
                       int video_seq, int profile_seq);
  // 0 camera, 1 screen.
  void SetStreamRole(int role);
  void ChangeStreamRole();
  // `api_orientation_mode`: the engine API's value.
  void SetVideoInfos(const std::vector<MrlVideoInfo>& layers, int fps, int api_orientation_mode,
                     bool need_target_format);
  void SetRate();
  // 1 to 3.
  void SetLocalAudioQuality(int quality);
  void SetNetworkQosParam(int value);
  void SetUserVideoSvcEnable(bool enable);
  void SetVideoEncoderMirror(int mirror);
  void SetVideoEncoderRotation(int rotation);
  // `length` bytes of text without a zero byte, at most kMaxSeiLength;
  // false (nothing sent) otherwise, or when the stream or its peer cannot
  // send.
  bool SendSEIMsg(const char* data, int length, int repeat_count);
  void SetOrUpdateVideoSource(rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source);
  void ReplaceVideoTrack(rtc::scoped_refptr<webrtc::VideoTrackSourceInterface> source);
  // Renderers of the video track, kept across tracks. (The platform's audio
  // tracks play out through the device and take no sinks.)
  void AddSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink);
  void RemoveSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink);
  void ClearSink();
  // Clamped to 0..1.5 and kept. Remote. (The platform's remote audio
  // source has no volume of its own yet.)
  void SetRemoteStreamVolume(double volume);
  void NotifyAudioAvailable(bool available);
  void NotifyVideoAvailable(bool available);
  // From now on the observer hears nothing of this stream.
  void MuteNotifications();

  // ---- accessors ----
  bool IsLocal() const;
  // Effective enables: the stream's own for a local stream, the publisher's
  // for a remote one.
  bool IsAudioEnabled() const;
  bool IsVideoEnabled() const;
  // What the local side wants.
  bool GetAudioEnable() const;
  bool GetVideoEnable() const;
  bool HasAudio() const;
  int GetVideoProfile() const;
  void SetAudioAvailable(bool available) { audio_available_ = available; }
  bool IsAudioAvailable() const { return audio_available_; }
  void SetVideoAvailable(bool available) { video_available_ = available; }
  bool IsVideoAvailable() const { return video_available_; }
  void SetNeedTargetFormat(bool need) { need_target_format_ = need; }

  const std::string& user_id() const { return user_id_; }
  const std::string& room_id() const { return room_id_; }
  const std::string& connection_id() const { return connection_id_; }
  const std::string& stats_report_id() const { return stats_report_id_; }
  rtc::scoped_refptr<MrlStreamConfig> config() const { return config_; }
  MrlStreamState state() const { return state_; }
  uint32_t pending() const { return pending_; }
  uint32_t sdp_session() const { return sdp_session_; }
  bool destroyed() const { return destroyed_; }
  bool previewing() const { return previewing_; }
  bool qoe_video_state() const { return qoe_video_state_; }
  double remote_volume() const { return remote_volume_; }
  int audio_seq() const { return audio_seq_; }
  int video_seq() const { return video_seq_; }
  int profile_seq() const { return profile_seq_; }
  const std::string& media_server_ip() const { return media_server_ip_; }
  webrtc::DataChannelInterface::DataState dc_state() const { return dc_state_; }
  // A local stream's registries for pre-encoded media, when the stream was
  // made with encoded data; none otherwise and once destroyed.
  rtc::scoped_refptr<MrlVideoObserverRegistry> local_video_hooks() const;
  rtc::scoped_refptr<MrlAudioObserverRegistry> local_audio_hooks() const;
  // The peer of the negotiations (none once destroyed).
  rtc::scoped_refptr<MrlWebRTCPeer> webrtc_peer() const;
  // The record OnStartStreamConnect and the statistics report get.
  MrlStreamInfo BuildStreamInfo() const;

 protected:
  MrlStream(const std::string& room_id, const std::string& user_id,
            rtc::scoped_refptr<MrlStreamConfig> config, MrlReportStatusManager* stats_report_manager,
            rtc::scoped_refptr<MrlActionUtils> action_utils,
            webrtc::VideoFramePreprocessor* video_processor,
            rtc::scoped_refptr<MtrClientManager> mtr_manager, bool encoded_data,
            MrlStreamObserver* observer, rtc::Thread* thread);
  ~MrlStream() override;

 private:
  friend class MrlStreamEncodedHooks;

  void UpdateStreamState(MrlStreamState state);
  void LogEvent(MrlStreamEvent event);
  void ResetConnection();
  void CreatePeerStream();
  bool Muted() const { return notifications_muted_.load(); }
  bool StoppedOrDestroyed() const;
  void ReportAction(const std::string& name, const Json::Value& options);
  // The peer's video track when it has a source, or none.
  rtc::scoped_refptr<webrtc::VideoTrackInterface> SinkTrack() const;
  void AttachVideoSinks();
  void ClearSinksFromTrack();
  void ApplyTargetFormat(webrtc::VideoTrackSourceInterface* source);
  void ReportConnectionState(ConnectionState state, const std::string& address);

  // Handlers of the peer's signals.
  void OnMediaStreamAdded(rtc::scoped_refptr<webrtc::MediaStreamInterface> stream);
  void OnStreamRemoved();
  void OnSdpCreated(const std::string& offer);
  void OnPeerStateChanged(ConnectionState state, const std::string& address);
  void OnPeerError(const MrlError& error);
  void OnRecvSEIMsg(const std::string& message, int length);
  void OnFirstVideoFrame(const std::string& connection_id, int64_t time_ms,
                         const webrtc::VideoFrame& frame);
  void OnFirstAudioFrame(const std::string& connection_id, int64_t time_ms);
  void OnSendFirstLocalVideoFrame(bool value);
  void OnSendFirstLocalAudioFrame();
  void OnVideoTrackReplaced();
  void OnAudioTrackReplaced();
  void OnVideoSwitch(bool enabled, int type);
  void OnSimulcastSwitch(int layer, int type);
  void OnChangeStreamRole(const std::string& role);
  void OnDataChannelStateChanged(webrtc::DataChannelInterface::DataState state);

  // On `thread_`.
  void DispatchReportStatus_t(rtc::scoped_refptr<MrlStatsSnapshot> snapshot);

  const std::string room_id_;
  const std::string user_id_;
  const std::string stream_id_;
  std::string connection_id_;
  std::string stats_report_id_;
  const rtc::scoped_refptr<MrlStreamConfig> config_;
  std::vector<rtc::VideoSinkInterface<webrtc::VideoFrame>*> video_sinks_;
  rtc::scoped_refptr<MrlWebRTCPeer> webrtc_peer_;
  MrlReportStatusManager* const stats_report_manager_;
  const rtc::scoped_refptr<MrlActionUtils> action_utils_;
  webrtc::VideoFramePreprocessor* const video_processor_;
  const rtc::scoped_refptr<MtrClientManager> mtr_manager_;
  MrlStreamObserver* const stream_observer_;
  MrlStreamState state_ = MrlStreamState::kStop;
  rtc::Thread* const thread_;
  std::unique_ptr<MrlInvokerHelper> invoker_;
  bool previewing_ = false;
  bool added_notified_ = false;
  double remote_volume_ = 1.0;
  uint32_t pending_ = 0;
  uint32_t sdp_session_ = 0;
  bool qoe_video_state_ = true;
  int audio_seq_ = 0;
  int video_seq_ = 0;
  int profile_seq_ = 0;
  int64_t start_time_ms_ = 0;
  // The encoded-data hooks and what the peer connection gets of them.
  std::unique_ptr<MrlStreamEncodedHooks> hooks_;
  webrtc::CustomEncodedDataDependencies encoded_hooks_;
  bool audio_available_ = false;
  bool video_available_ = false;
  // Read by the encoded-data hooks on media threads.
  std::atomic<bool> notifications_muted_{false};
  bool destroyed_ = false;
  bool need_target_format_ = true;
  std::string media_server_ip_;
  webrtc::DataChannelInterface::DataState dc_state_ = webrtc::DataChannelInterface::kClosed;
};

}  // namespace zelk

#endif  // SDK_ZCORE_CONTROL_MRL_STREAM_H_
