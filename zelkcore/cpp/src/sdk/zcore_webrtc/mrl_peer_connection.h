#ifndef SDK_ZCORE_WEBRTC_MRL_PEER_CONNECTION_H_
#define SDK_ZCORE_WEBRTC_MRL_PEER_CONNECTION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "api/data_channel_interface.h"
#include "api/jsep.h"
#include "api/media_frame_observers.h"
#include "api/media_stream_interface.h"
#include "api/peer_connection_interface.h"
#include "api/scoped_refptr.h"
#include "api/stats_types.h"
#include "rtc_base/async_invoker.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"
#include "sdk/zcore_webrtc/bean/mrl_media_config.h"
#include "sdk/zcore_webrtc/mrl_connection_state.h"

namespace zelk {

// One platform peer connection of one media stream, local (publishing) or
// remote (subscribing). Every platform callback is moved onto the thread
// that created the wrapper; there it keeps a small connection state machine
// with two timers (disconnect grace, UDP path check), rewrites the local and
// remote SDP and shapes the video sender. All operations are called on that
// thread. The first-frame, SEI and switch signals are raised on media
// threads; their listeners hop themselves.
class MrlPeerConnection : public webrtc::PeerConnectionObserver,
                          public webrtc::CreateSessionDescriptionObserver,
                          public webrtc::SeiObserver,
                          public webrtc::FirstMediaFrameObserver,
                          public webrtc::SwitchObserver {
 public:
  // Ids of the delayed tasks on the invoker.
  static constexpr uint32_t kDisconnectTimerId = 1;
  static constexpr uint32_t kForceTcpCheckId = 2;
  // Moved ICE and peer-connection state events; Close drops them.
  static constexpr uint32_t kStateTaskId = 3;
  static constexpr int kDisconnectTimeoutMs = 5000;
  static constexpr int kForceTcpCheckDelayMs = 8000;
  // A layer index has a rid name only below this.
  static constexpr size_t kMaxRidLayers = 2;

  static rtc::scoped_refptr<MrlPeerConnection> Create(
      const std::string& connection_id, rtc::scoped_refptr<MrlMediaConfig> media_config,
      bool audio_enabled, bool video_enabled, bool is_local);

  // Every signal carries the connection id first.
  sigslot::signal2<const std::string&, rtc::scoped_refptr<webrtc::MediaStreamInterface>>
      SignalAddedRemoteStream;
  // state, remote address of the selected candidate pair
  sigslot::signal3<const std::string&, ConnectionState, const std::string&>
      SignalPeerConnectionChanged;
  // the rewritten local SDP, before it is applied
  sigslot::signal2<const std::string&, const std::string&> SignalPeerSdpCreated;
  // error text
  sigslot::signal2<const std::string&, const std::string&> SignalPeerError;
  // SEI bytes, their length
  sigslot::signal3<const std::string&, const std::string&, int> SignalRecvSEIMsg;
  // time in ms, the frame
  sigslot::signal3<const std::string&, int64_t, const webrtc::VideoFrame&> SignalFirstVideoFrame;
  // time in ms
  sigslot::signal2<const std::string&, int64_t> SignalFirstAudioFrame;
  // true when the media side's value is not 1
  sigslot::signal2<const std::string&, bool> SignalSendFirstLocalVideoFrame;
  sigslot::signal1<const std::string&> SignalSendFirstLocalAudioFrame;
  // enabled, type
  sigslot::signal3<const std::string&, bool, int> SignalVideoSwitch;
  // layer, type
  sigslot::signal3<const std::string&, int, int> SignalSimulcastSwitch;

  // webrtc::PeerConnectionObserver (signaling thread).
  void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
  void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override {}
  void OnAddStream(rtc::scoped_refptr<webrtc::MediaStreamInterface> stream) override;
  void OnStandardizedIceConnectionChange(
      webrtc::PeerConnectionInterface::IceConnectionState new_state) override;
  void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState new_state) override;
  void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}
  void OnIceCandidate(const webrtc::IceCandidateInterface*) override {}
  void OnIceSelectedCandidatePairChanged(const cricket::CandidatePairChangeEvent& event) override;

  // webrtc::CreateSessionDescriptionObserver (signaling thread).
  void OnSuccess(webrtc::SessionDescriptionInterface* desc) override;
  void OnFailure(webrtc::RTCError error) override;

  // webrtc::SeiObserver, FirstMediaFrameObserver, SwitchObserver (media
  // threads; no hop).
  void OnRecvSEIMsg(const char* data, int length) override;
  void OnFirstAudioFrame(int64_t time_ms) override;
  void OnFirstVideoFrame(int64_t time_ms, const webrtc::VideoFrame& frame) override;
  void OnSendFirstLocalVideoFrame(int value) override;
  void OnSendFirstLocalAudioFrame() override;
  void OnVideoSwitch(bool enabled, int type) override;
  void OnSimulcastSwitch(int layer, int type) override;

  virtual rtc::scoped_refptr<webrtc::DataChannelInterface> CreateDataChannel(
      const std::string& label, const webrtc::DataChannelInit* init);

  // Takes the platform connection (made with this object as its observer)
  // and hands it the wrapper's observers and the stream's settings. A null
  // connection raises SignalPeerError and leaves the wrapper Closed.
  void Init(rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc,
            webrtc::StreamStatisticsObserver* statistics_observer,
            const webrtc::CustomEncodedDataDependencies& dependencies,
            webrtc::SdpSemantics sdp_semantics);

  // Sender configuration.
  void AddLocalStream(rtc::scoped_refptr<webrtc::MediaStreamInterface> stream);
  void ConfigSenderParameters(bool encodings, bool degradation);
  void UpdateSenderEncParams();
  void UpdateSenderDegradationPreference();
  bool ReplaceVideoTrack(rtc::scoped_refptr<webrtc::VideoTrackInterface> track);

  // Negotiation.
  void CreateOffer(const webrtc::PeerConnectionInterface::RTCOfferAnswerOptions& options);
  // Applies the remote description (the media server's answer, or an offer).
  void ProcessSdpDescription(const std::string& sdp);

  // Forwarded to the platform connection; without one each logs
  // "pc is nullptr" and does nothing.
  bool SendSEIMsg(const char* msg, int repeat_count);
  void SetVideoEncoderMirror(int mirror);
  void SetVideoEncoderRotation(int rotation);
  void SetStreamRole(int role);
  void SetUserVideoSvcEnable(bool enable);
  void UpdateRemoteExpectBitrate(int bitrate);
  void UpdatePublisherQos(int rtt, int loss);
  void EnableVideoEncoder(bool enable, int layer);

  void GetStats(webrtc::StatsObserver* observer, webrtc::MediaStreamTrackInterface* track);
  void Close();

  // For the owner and tests.
  const std::string& connection_id() const { return connection_id_; }
  ConnectionState state() const { return state_; }
  bool is_local() const { return is_local_; }
  bool is_offerer() const { return is_offerer_; }
  const std::string& local_sdp() const { return local_sdp_; }
  const std::string& selected_address() const { return selected_address_; }
  const std::string& selected_protocol() const { return selected_protocol_; }
  uint32_t switch_ssrc() const { return switch_ssrc_; }
  int stream_role() const { return stream_role_; }
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> peer_connection() const { return pc_; }

  // Called by the set-description observer, on the owner's thread through
  // the invoker.
  void OnSetSuccess();
  void OnSetSdpFailed(const std::string& message);

 protected:
  MrlPeerConnection(const std::string& connection_id,
                    rtc::scoped_refptr<MrlMediaConfig> media_config, bool audio_enabled,
                    bool video_enabled, bool is_local);
  ~MrlPeerConnection() override;

 private:
  class SetSdpObserver;

  void SetState(ConnectionState state);
  void OnLocalSdp_w(const std::string& sdp);
  void OnIceState_w(int state);
  void OnPcState_w(int state);
  void OnSelectedPair_w(const std::string& address, const std::string& protocol,
                        const std::string& local_text, const std::string& remote_text);
  void OnAddStream_w(rtc::scoped_refptr<webrtc::MediaStreamInterface> stream);
  void RegisterSwitchObserver_w();
  void UnregisterSwitchObserver();
  void OnDisconnectTimeout_w();
  void OnForceTcpCheck_w();
  void ConnectFailed_w(const std::string& error);
  void LoadUnifiedPlan(bool encodings, bool degradation);
  void LoadPlanB(bool encodings, bool degradation);

  std::string connection_id_;
  rtc::scoped_refptr<webrtc::MediaStreamInterface> local_stream_;
  bool is_local_ = false;
  rtc::scoped_refptr<MrlMediaConfig> media_config_;
  bool audio_enabled_ = false;
  bool video_enabled_ = false;
  ConnectionState state_ = ConnectionState::kClosed;
  int ice_state_ = 0;
  int pc_state_ = 0;
  bool is_offerer_ = false;
  rtc::Thread* owned_thread_ = nullptr;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc_;
  std::string local_sdp_;
  std::string selected_address_;
  std::string selected_protocol_;
  webrtc::SdpSemantics sdp_semantics_ = webrtc::SdpSemantics::kUnifiedPlan;
  bool local_stream_added_ = false;
  uint32_t switch_ssrc_ = 0;
  int stream_role_ = 0;
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_PEER_CONNECTION_H_
