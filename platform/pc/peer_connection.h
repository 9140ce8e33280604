#ifndef PC_PEER_CONNECTION_H_
#define PC_PEER_CONNECTION_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/peer_connection_interface.h"
#include "p2p/base/ssl_identity.h"
#include "pc/data_channel_controller.h"
#include "pc/jsep_transport_controller.h"
#include "pc/media_session.h"
#include "api/peer_connection_added_settings.h"
#include "pc/rtp_transceiver.h"
#include "api/call/call_factory_interface.h"
#include "media/engine/media_engine.h"
#include "pc/channel.h"
#include "pc/remote_video_track_source.h"
#include "pc/rtp_demuxer.h"
#include "pc/srtp_transport.h"
#include "pc/sctp_transport.h"
#include "rtc_base/thread.h"

namespace webrtc {

// A peer connection: offer/answer on the signaling thread, where every
// method is called (the proxy sees to that) and every observer callback
// arrives; one bundled ICE + DTLS + SCTP transport on the network thread.
// What a connection's audio and video are made with: the factory's, which
// outlives the connection. Without an engine or a Call factory the
// connection negotiates media but carries none.
struct PeerConnectionMediaDependencies {
  cricket::MediaEngineInterface* media_engine = nullptr;
  CallFactoryInterface* call_factory = nullptr;
  TaskQueueFactory* task_queue_factory = nullptr;
  const WebRtcKeyValueConfig* trials = nullptr;
};

class PeerConnection : public PeerConnectionInterface, public sigslot::has_slots<> {
 public:
  PeerConnection(rtc::Thread* signaling_thread, rtc::Thread* network_thread,
                 rtc::Thread* worker_thread, const RTCConfiguration& config,
                 const cricket::NetworkAllowList& allow, PeerConnectionObserver* observer,
                 PeerConnectionMediaDependencies media = PeerConnectionMediaDependencies(),
                 // Made ahead by the factory; null: made here.
                 std::shared_ptr<rtc::SSLIdentity> identity = nullptr);

  void CreateOffer(CreateSessionDescriptionObserver* observer,
                   const RTCOfferAnswerOptions& options) override;
  void CreateAnswer(CreateSessionDescriptionObserver* observer,
                    const RTCOfferAnswerOptions& options) override;
  void SetLocalDescription(SetSessionDescriptionObserver* observer,
                           SessionDescriptionInterface* desc) override;
  void SetRemoteDescription(SetSessionDescriptionObserver* observer,
                            SessionDescriptionInterface* desc) override;
  const SessionDescriptionInterface* local_description() const override;
  const SessionDescriptionInterface* remote_description() const override;
  rtc::scoped_refptr<DataChannelInterface> CreateDataChannel(
      const std::string& label, const DataChannelInit* config) override;
  bool AddIceCandidate(const IceCandidateInterface* candidate) override;
  bool AddStream(MediaStreamInterface* stream) override;
  RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const std::vector<std::string>& stream_ids) override;
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      rtc::scoped_refptr<MediaStreamTrackInterface> track, const RtpTransceiverInit& init) override;
  RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      cricket::MediaType media_type, const RtpTransceiverInit& init) override;
  std::vector<rtc::scoped_refptr<RtpSenderInterface>> GetSenders() const override;
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> GetTransceivers() const override;
  bool GetStats(StatsObserver* observer, MediaStreamTrackInterface* track,
                StatsOutputLevel level) override;
  SignalingState signaling_state() override { return signaling_state_; }
  IceConnectionState ice_connection_state() override { return ice_state_; }
  IceConnectionState standardized_ice_connection_state() override { return ice_state_; }
  PeerConnectionState peer_connection_state() override { return pc_state_; }
  IceGatheringState ice_gathering_state() override { return gathering_state_; }
  void Close() override;

  void AddAudioPlayerSource(AudioMixer::Source* source) override;
  void RemoveAudioPlayerSource(AudioMixer::Source* source) override;
  bool SendSEIMsg(const char* msg, int repeat_count) override;
  void SetVideoEncoderMirror(int mirror) override;
  void SetVideoEncoderRotation(int rotation) override;
  void SetSeiObserver(SeiObserver* observer) override;
  void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) override;
  void RequestKeyframe() override;
  void SetStatisticsObserver(StreamStatisticsObserver* observer) override;
  void UpdateRemoteExpectBitrate(int bitrate) override;
  void UpdatePublisherQos(int rtt, int loss) override;
  void EnableVideoEncoder(bool enable, int value) override;
  void SetStreamRole(bool role) override;
  void SetUserEnableSvc(bool enable) override;
  void SetCustomEncodedDataDependencies(CustomEncodedDataDependencies dependencies) override;
  // Worker thread. The media side that applies the operations above to its
  // streams (null: values are only kept); it reads added_settings() for
  // streams it makes later.
  void SetAddedTarget(PeerConnectionAddedTarget* target);
  const PeerConnectionAddedSettings& added_settings() const { return added_settings_; }

  rtc::Thread* signaling_thread() const { return signaling_thread_; }
  rtc::Thread* network_thread() const { return network_thread_; }
  rtc::Thread* worker_thread() const { return worker_thread_; }

  // For tests: a seeded link simulator between SRTP and the bundled
  // transport, both directions.
  void InsertLinkSimulator(const BuiltInNetworkBehaviorConfig& config, uint64_t seed);
  // For tests: a seeded link simulator under ICE, which every datagram of
  // the bundled transport crosses both ways (checks, DTLS, media), also
  // before the transport is made. Inserted again, it keeps its generators
  // and applies `config` to the packets sent from then on.
  void InsertLinkSimulatorUnderIce(const BuiltInNetworkBehaviorConfig& config, uint64_t seed);
  SrtpTransport::LinkStats link_under_ice_stats(bool outgoing) const;
  // What the link under ICE did to each SSRC's RTP packets, one direction
  // (outgoing: those this connection sent).
  std::map<uint32_t, SimulatedTwoWayLink::SsrcStats> link_under_ice_ssrc_stats(
      bool outgoing) const;
  SrtpTransport::Stats srtp_stats() const;
  SrtpTransport::LinkStats link_stats(bool outgoing) const;
  // The media channel of the section `mid`, for tests (worker thread
  // objects); null without one.
  cricket::MediaChannel* media_channel_for_testing(const std::string& mid) const;

 protected:
  ~PeerConnection() override;

 private:
  RTCError ApplyLocal(SessionDescriptionInterface* desc);
  RTCError ApplyRemote(SessionDescriptionInterface* desc);
  // The transport's events, network thread.
  void OnTransportStateChanged(IceTransportState ice, DtlsTransportState dtls);
  void OnSelectedPairChanged(const cricket::CandidatePairChangeEvent& event);
  void OnSctpTransportReady(cricket::SctpTransport* sctp, rtc::SSLRole role);
  // Signaling thread.
  void SetSignalingState(SignalingState state);
  void OnStates(IceConnectionState ice, PeerConnectionState pc);
  void OnRemoteDataChannel(rtc::scoped_refptr<DataChannelInterface> channel);
  bool IsOfferer() const;
  rtc::scoped_refptr<RtpTransceiver> NewTransceiver(
      cricket::MediaType type, rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const RtpTransceiverInit& init);
  MediaSectionRequest RequestFor(const RtpTransceiver& t) const;
  std::string NextMid();
  // Matches the remote description's RTP sections to transceivers (making
  // receive-only ones for new offered sections) and reports the tracks the
  // remote side sends.
  void ApplyRemoteMedia(const cricket::SessionDescription& desc, bool is_offer);
  template <class F>
  void PostToSelf(F f) {
    PeerConnection* self = this;
    std::weak_ptr<int> alive = alive_weak_;
    signaling_thread_->PostTask(RTC_FROM_HERE, [self, alive, f]() {
      if (alive.lock()) f(self);
    });
  }

  rtc::Thread* const signaling_thread_;
  rtc::Thread* const network_thread_;
  rtc::Thread* const worker_thread_;
  const RTCConfiguration config_;
  const cricket::NetworkAllowList allow_;
  PeerConnectionObserver* observer_;

  std::shared_ptr<rtc::SSLIdentity> identity_;
  LocalTransportInfo local_info_;
  const std::string session_id_;
  uint64_t session_version_ = 2;

  std::unique_ptr<SessionDescriptionInterface> local_desc_;
  std::unique_ptr<SessionDescriptionInterface> remote_desc_;
  SignalingState signaling_state_ = kStable;
  IceConnectionState ice_state_ = kIceConnectionNew;
  PeerConnectionState pc_state_ = PeerConnectionState::kNew;
  IceGatheringState gathering_state_ = kIceGatheringNew;
  bool data_wanted_ = false;
  bool closed_ = false;

  // Tasks posted to the signaling thread hold this instead of a reference:
  // taking a reference from the network thread while the last one is being
  // dropped would bring a dying object back. The destructor (signaling
  // thread) resets alive_ first; alive_weak_ never changes, so the network
  // thread may copy it.
  std::vector<rtc::scoped_refptr<RtpTransceiver>> transceivers_;
  std::map<std::string, rtc::scoped_refptr<MediaStreamInterface>> remote_streams_;
  const std::string cname_;
  int next_mid_ = 0;
  std::string data_mid_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  const std::weak_ptr<int> alive_weak_ = alive_;
  std::unique_ptr<DataChannelController> data_;

  // Worker thread: the engine's added operations.
  template <class R, class F>
  R OnWorker(F&& f);
  PeerConnectionAddedSettings added_settings_;
  PeerConnectionAddedTarget* added_target_ = nullptr;

  // Audio and video (peer_connection_channels.cc).
  void InitMedia();
  void TearDownMedia();
  // Makes, updates or removes the channel of every RTP section of `desc`.
  RTCError UpdateChannels(const cricket::SessionDescription& desc, bool local, SdpType type);
  cricket::BaseChannel* CreateChannel(const RtpTransceiver& t);  // worker thread
  void RemoveChannel(const std::string& mid);
  cricket::MediaContentDescription LocalContentFor(const cricket::MediaContentDescription& m,
                                                   const RtpTransceiver& t) const;
  void OnSrtpReadyToSend(bool ready);  // network thread
  void AppendMediaStats(int64_t timestamp_ms,
                        std::vector<std::unique_ptr<StatsReport>>* reports);  // worker thread
  RtpTransceiver* FindTransceiver(const std::string& mid) const;

  const PeerConnectionMediaDependencies media_deps_;
  MediaCapabilities caps_;
  bool have_caps_ = false;
  // Remote video sources by mid, handed to the video channel as sinks.
  std::map<std::string, rtc::scoped_refptr<RemoteVideoTrackSource>> remote_video_sources_;
  // Worker thread.
  std::unique_ptr<Call> call_;
  std::map<std::string, std::unique_ptr<cricket::BaseChannel>> channels_;
  bool ready_to_send_w_ = false;
  // Reset by the destructor on the worker thread; tasks posted there check it.
  std::shared_ptr<int> worker_alive_ = std::make_shared<int>(0);
  const std::weak_ptr<int> worker_alive_weak_ = worker_alive_;
  bool media_available_ = false;  // a Call exists
  // Network thread (made at construction, used and destroyed there).
  std::shared_ptr<SrtpTransport> srtp_;
  cricket::RtpDemuxer demuxer_;

  // Takes the transport's callbacks. A member, not a base: the network
  // thread may still call in while our destructor runs (until transport_
  // goes, on that thread), and virtual dispatch through a base would read
  // the vtable pointer that destruction rewrites. This one's stays put until
  // after transport_ is gone.
  class TransportEvents : public JsepTransportController::Observer {
   public:
    explicit TransportEvents(PeerConnection* pc) : pc_(pc) {}
    ~TransportEvents() override = default;
    void OnTransportStateChanged(IceTransportState ice, DtlsTransportState dtls) override {
      pc_->OnTransportStateChanged(ice, dtls);
    }
    void OnSelectedPairChanged(const cricket::CandidatePairChangeEvent& event) override {
      pc_->OnSelectedPairChanged(event);
    }
    void OnSctpTransportReady(cricket::SctpTransport* sctp, rtc::SSLRole role) override {
      pc_->OnSctpTransportReady(sctp, role);
    }

   private:
    PeerConnection* const pc_;
  };
  TransportEvents transport_events_{this};

  // Network thread.
  std::unique_ptr<JsepTransportController> transport_;
  IceConnectionState last_ice_n_ = kIceConnectionNew;
  PeerConnectionState last_pc_n_ = PeerConnectionState::kNew;
};

}  // namespace webrtc

#endif  // PC_PEER_CONNECTION_H_
