#ifndef API_PEER_CONNECTION_INTERFACE_H_
#define API_PEER_CONNECTION_INTERFACE_H_

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/call/call_factory_interface.h"
#include "api/data_channel_interface.h"
#include "api/audio/audio_mixer.h"
#include "api/jsep.h"
#include "api/media_frame_observers.h"
#include "api/media_types.h"
#include "api/media_stream_interface.h"
#include "api/rtc_error.h"
#include "api/rtp_parameters.h"
#include "api/rtc_event_log/rtc_event_log_factory_interface.h"
#include "api/rtp_sender_interface.h"
#include "api/stats_types.h"
#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/transport/webrtc_key_value_config.h"
#include "media/base/audio_options.h"
#include "media/engine/media_engine.h"
#include "p2p/base/candidate_pair.h"
#include "p2p/base/ice_types.h"
#include "p2p/base/port_allocator.h"
#include "rtc_base/ref_count.h"

namespace rtc {
class Thread;
// Unused: every connection makes a fresh ECDSA certificate. Kept so that
// callers may pass one (or null) as the four-argument form expects.
class RTCCertificateGeneratorInterface {
 public:
  virtual ~RTCCertificateGeneratorInterface() = default;
};
}  // namespace rtc

namespace webrtc {

enum class SdpSemantics { kPlanB, kUnifiedPlan };

class IceCandidateInterface;

class PeerConnectionInterface : public rtc::RefCountInterface {
 public:
  enum SignalingState {
    kStable,
    kHaveLocalOffer,
    kHaveLocalPrAnswer,
    kHaveRemoteOffer,
    kHaveRemotePrAnswer,
    kClosed,
  };
  enum IceGatheringState { kIceGatheringNew, kIceGatheringGathering, kIceGatheringComplete };
  // The legacy ICE connection state.
  enum IceConnectionState {
    kIceConnectionNew,
    kIceConnectionChecking,
    kIceConnectionConnected,
    kIceConnectionCompleted,
    kIceConnectionFailed,
    kIceConnectionDisconnected,
    kIceConnectionClosed,
    kIceConnectionMax,
  };
  enum class PeerConnectionState { kNew, kConnecting, kConnected, kDisconnected, kFailed, kClosed };

  enum IceTransportsType { kNone, kRelay, kNoHost, kAll };
  enum BundlePolicy { kBundlePolicyBalanced, kBundlePolicyMaxBundle, kBundlePolicyMaxCompat };
  enum RtcpMuxPolicy { kRtcpMuxPolicyNegotiate, kRtcpMuxPolicyRequire };
  enum TcpCandidatePolicy { kTcpCandidatePolicyEnabled, kTcpCandidatePolicyDisabled };
  enum CandidateNetworkPolicy { kCandidateNetworkPolicyAll, kCandidateNetworkPolicyLowCost };
  enum ContinualGatheringPolicy { GATHER_ONCE, GATHER_CONTINUALLY };

  struct IceServer {
    std::vector<std::string> urls;
    std::string username;
    std::string password;
  };

  struct RTCConfiguration {
    std::vector<IceServer> servers;
    IceTransportsType type = kAll;
    BundlePolicy bundle_policy = kBundlePolicyBalanced;
    RtcpMuxPolicy rtcp_mux_policy = kRtcpMuxPolicyRequire;
    TcpCandidatePolicy tcp_candidate_policy = kTcpCandidatePolicyEnabled;
    CandidateNetworkPolicy candidate_network_policy = kCandidateNetworkPolicyAll;
    ContinualGatheringPolicy continual_gathering_policy = GATHER_ONCE;
    int audio_jitter_buffer_max_packets = 200;
    int max_ipv6_networks = 5;
    bool disable_ipv6 = false;
    // DTLS is always used; false only logs a warning.
    std::optional<bool> enable_dtls_srtp;
    SdpSemantics sdp_semantics = SdpSemantics::kPlanB;
    std::optional<int> ice_connection_receiving_timeout;
    std::optional<int> ice_check_min_interval;
  };

  struct RTCOfferAnswerOptions {
    static const int kUndefined = -1;
    static const int kMaxOfferToReceiveMedia = 1;
    int offer_to_receive_video = kUndefined;
    int offer_to_receive_audio = kUndefined;
    bool voice_activity_detection = true;
    bool ice_restart = false;
    bool use_rtp_mux = true;
    bool raw_packetization_for_video = false;
    int num_simulcast_layers = 1;
  };

  virtual void CreateOffer(CreateSessionDescriptionObserver* observer,
                           const RTCOfferAnswerOptions& options) = 0;
  virtual void CreateAnswer(CreateSessionDescriptionObserver* observer,
                            const RTCOfferAnswerOptions& options) = 0;
  // Both take ownership of `desc`.
  virtual void SetLocalDescription(SetSessionDescriptionObserver* observer,
                                   SessionDescriptionInterface* desc) = 0;
  virtual void SetRemoteDescription(SetSessionDescriptionObserver* observer,
                                    SessionDescriptionInterface* desc) = 0;
  virtual const SessionDescriptionInterface* local_description() const = 0;
  virtual const SessionDescriptionInterface* remote_description() const = 0;

  virtual rtc::scoped_refptr<DataChannelInterface> CreateDataChannel(
      const std::string& label, const DataChannelInit* config) = 0;

  // A remote candidate that trickled in after the remote description, for
  // the section `candidate` names (by mid, else by index). False, with
  // nothing added, without a remote description, for an unknown or
  // rejected section, or when the connection is closed. The caller keeps
  // `candidate`.
  virtual bool AddIceCandidate(const IceCandidateInterface* candidate) = 0;

  enum StatsOutputLevel { kStatsOutputLevelStandard, kStatsOutputLevelDebug };

  // Plan B style: every track of the stream gets a sender with the stream's id.
  virtual bool AddStream(MediaStreamInterface* stream) = 0;
  virtual RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> AddTrack(
      rtc::scoped_refptr<MediaStreamTrackInterface> track,
      const std::vector<std::string>& stream_ids) = 0;
  virtual RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      rtc::scoped_refptr<MediaStreamTrackInterface> track, const RtpTransceiverInit& init) = 0;
  virtual RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>> AddTransceiver(
      cricket::MediaType media_type, const RtpTransceiverInit& init) = 0;
  virtual std::vector<rtc::scoped_refptr<RtpSenderInterface>> GetSenders() const = 0;
  virtual std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> GetTransceivers() const = 0;
  // The legacy statistics; the media side fills in its values. False when
  // the connection is closed.
  virtual bool GetStats(StatsObserver* observer, MediaStreamTrackInterface* track,
                        StatsOutputLevel level) = 0;

  virtual SignalingState signaling_state() = 0;
  virtual IceConnectionState ice_connection_state() = 0;
  virtual IceConnectionState standardized_ice_connection_state() = 0;
  virtual PeerConnectionState peer_connection_state() = 0;
  virtual IceGatheringState ice_gathering_state() = 0;

  virtual void Close() = 0;

  // The engine's own operations on the connection's media. Each runs on the
  // worker thread; values the media keeps also reach streams made later.
  virtual void AddAudioPlayerSource(AudioMixer::Source* source) = 0;
  virtual void RemoveAudioPlayerSource(AudioMixer::Source* source) = 0;
  // True when a video stream took the text; `msg` stays the caller's.
  virtual bool SendSEIMsg(const char* msg, int repeat_count) = 0;
  virtual void SetVideoEncoderMirror(int mirror) = 0;
  virtual void SetVideoEncoderRotation(int rotation) = 0;
  virtual void SetSeiObserver(SeiObserver* observer) = 0;
  virtual void SetFirstMediaFrameObserver(FirstMediaFrameObserver* observer) = 0;
  virtual void RequestKeyframe() = 0;
  virtual void SetStatisticsObserver(StreamStatisticsObserver* observer) = 0;
  virtual void UpdateRemoteExpectBitrate(int bitrate) = 0;
  virtual void UpdatePublisherQos(int rtt, int loss) = 0;
  virtual void EnableVideoEncoder(bool enable, int value) = 0;
  virtual void SetStreamRole(bool role) = 0;
  virtual void SetUserEnableSvc(bool enable) = 0;
  virtual void SetCustomEncodedDataDependencies(CustomEncodedDataDependencies dependencies) = 0;

 protected:
  ~PeerConnectionInterface() override = default;
};

const char* IceConnectionStateToString(PeerConnectionInterface::IceConnectionState state);
const char* PeerConnectionStateToString(PeerConnectionInterface::PeerConnectionState state);
const char* SignalingStateToString(PeerConnectionInterface::SignalingState state);

// One candidate of a media section, gathered here or trickled by the peer.
class IceCandidateInterface {
 public:
  virtual ~IceCandidateInterface() = default;
  virtual std::string sdp_mid() const = 0;
  virtual int sdp_mline_index() const = 0;
  virtual const cricket::Candidate& candidate() const = 0;
  virtual bool ToString(std::string* out) const = 0;
};

// Parses the peer's "candidate:..." text (with or without "a=") for the
// section `sdp_mid` / `sdp_mline_index`; nullptr with `error` filled (when
// given) on failure.
std::unique_ptr<IceCandidateInterface> CreateIceCandidate(const std::string& sdp_mid,
                                                          int sdp_mline_index,
                                                          const std::string& sdp,
                                                          SdpParseError* error);

// Callbacks arrive on the signaling thread.
class PeerConnectionObserver {
 public:
  virtual ~PeerConnectionObserver() = default;
  virtual void OnSignalingChange(PeerConnectionInterface::SignalingState new_state) = 0;
  virtual void OnDataChannel(rtc::scoped_refptr<DataChannelInterface> data_channel) = 0;
  // A stream the remote side sends (once per stream id), in Unified Plan too.
  virtual void OnAddStream(rtc::scoped_refptr<MediaStreamInterface> stream) { (void)stream; }
  virtual void OnRemoveStream(rtc::scoped_refptr<MediaStreamInterface> stream) { (void)stream; }
  // A transceiver that started receiving.
  virtual void OnTrack(rtc::scoped_refptr<RtpTransceiverInterface> transceiver) {
    (void)transceiver;
  }
  virtual void OnRenegotiationNeeded() {}
  virtual void OnIceConnectionChange(PeerConnectionInterface::IceConnectionState new_state) {
    (void)new_state;
  }
  virtual void OnStandardizedIceConnectionChange(
      PeerConnectionInterface::IceConnectionState new_state) {
    (void)new_state;
  }
  virtual void OnConnectionChange(PeerConnectionInterface::PeerConnectionState new_state) {
    (void)new_state;
  }
  virtual void OnIceGatheringChange(PeerConnectionInterface::IceGatheringState new_state) = 0;
  virtual void OnIceCandidate(const IceCandidateInterface* candidate) = 0;
  virtual void OnIceSelectedCandidatePairChanged(const cricket::CandidatePairChangeEvent& event) {
    (void)event;
  }
};

struct PeerConnectionDependencies {
  explicit PeerConnectionDependencies(PeerConnectionObserver* observer) : observer(observer) {}
  PeerConnectionObserver* observer;
  std::unique_ptr<cricket::PortAllocator> allocator;
  std::unique_ptr<rtc::RTCCertificateGeneratorInterface> cert_generator;
};

class PeerConnectionFactoryInterface : public rtc::RefCountInterface {
 public:
  struct Options {
    // Where gathering may happen (addresses or interface names); empty:
    // every up, non-loopback interface. Tests list "127.0.0.1".
    std::vector<std::string> network_allow_list;
    // For tests: above 0, every connection made from then on loses this
    // share of its media packets (RTP and RTCP, both ways) on a seeded link
    // simulator between SRTP and its transport. The n-th such connection
    // (0-based) is seeded link_seed_for_testing + 2n, so a run repeats.
    int link_loss_percent_for_testing = 0;
    uint64_t link_seed_for_testing = 0;
  };

  virtual void SetOptions(const Options& options) = 0;

  virtual rtc::scoped_refptr<MediaStreamInterface> CreateLocalMediaStream(
      const std::string& stream_id) = 0;
  virtual rtc::scoped_refptr<AudioTrackInterface> CreateAudioTrack(
      const std::string& track_id, AudioSourceInterface* source) = 0;
  virtual rtc::scoped_refptr<VideoTrackInterface> CreateVideoTrack(
      const std::string& track_id, VideoTrackSourceInterface* source) = 0;

  // The four-argument form: with no allocator the factory's allow list
  // applies; the certificate generator is unused (a fresh ECDSA certificate
  // is made per connection).
  virtual rtc::scoped_refptr<PeerConnectionInterface> CreatePeerConnection(
      const PeerConnectionInterface::RTCConfiguration& configuration,
      std::unique_ptr<cricket::PortAllocator> allocator,
      std::unique_ptr<rtc::RTCCertificateGeneratorInterface> cert_generator,
      PeerConnectionObserver* observer) = 0;
  virtual RTCErrorOr<rtc::scoped_refptr<PeerConnectionInterface>> CreatePeerConnectionOrError(
      const PeerConnectionInterface::RTCConfiguration& configuration,
      PeerConnectionDependencies dependencies) = 0;

  // A local audio source with these options, for the voice engine.
  virtual rtc::scoped_refptr<AudioSourceInterface> CreateAudioSource(
      const cricket::AudioOptions& options) = 0;
  // Takes ownership of `file`; false (and the file closed) when no voice
  // engine can write it. max_size_bytes <= 0 is unlimited.
  virtual bool StartAecDump(FILE* file, int64_t max_size_bytes) = 0;
  virtual void StopAecDump() = 0;
  // What the media engine sends or receives of `kind`: codecs, header
  // extensions and FEC mechanisms; empty without an engine for it.
  virtual RtpCapabilities GetRtpSenderCapabilities(cricket::MediaType kind) const = 0;
  virtual RtpCapabilities GetRtpReceiverCapabilities(cricket::MediaType kind) const = 0;
  virtual void SetRotationSwitch(bool enable) = 0;
  virtual bool GetRotationSwitch() = 0;
  virtual void AddAudioPlayerSource(AudioMixer::Source* source) = 0;
  virtual void RemoveAudioPlayerSource(AudioMixer::Source* source) = 0;

 protected:
  ~PeerConnectionFactoryInterface() override = default;
};

// What a factory is made from. Any thread left null is made and owned by
// the factory: "network_thread" with a socket server, "worker_thread" and
// "signaling_thread" plain. The rest may be null too; the factory keeps
// what it is given for its peer connections and the media side.
struct PeerConnectionFactoryDependencies {
  PeerConnectionFactoryDependencies() = default;
  PeerConnectionFactoryDependencies(PeerConnectionFactoryDependencies&&) = default;
  PeerConnectionFactoryDependencies& operator=(PeerConnectionFactoryDependencies&&) = default;

  rtc::Thread* network_thread = nullptr;
  rtc::Thread* worker_thread = nullptr;
  rtc::Thread* signaling_thread = nullptr;
  std::unique_ptr<TaskQueueFactory> task_queue_factory;
  std::unique_ptr<CallFactoryInterface> call_factory;
  std::unique_ptr<RtcEventLogFactoryInterface> event_log_factory;
  // Made from cricket::MediaEngineDependencies (CreateMediaEngine).
  std::unique_ptr<cricket::MediaEngineInterface> media_engine;
  std::unique_ptr<WebRtcKeyValueConfig> trials;
};

rtc::scoped_refptr<PeerConnectionFactoryInterface> CreateModularPeerConnectionFactory(
    PeerConnectionFactoryDependencies dependencies);

}  // namespace webrtc

#endif  // API_PEER_CONNECTION_INTERFACE_H_
