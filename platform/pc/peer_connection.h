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
#include "pc/rtp_transceiver.h"
#include "pc/sctp_transport.h"
#include "rtc_base/thread.h"

namespace webrtc {

// A peer connection: offer/answer on the signaling thread, where every
// method is called (the proxy sees to that) and every observer callback
// arrives; one bundled ICE + DTLS + SCTP transport on the network thread.
class PeerConnection : public PeerConnectionInterface,
                       public JsepTransportController::Observer,
                       public sigslot::has_slots<> {
 public:
  PeerConnection(rtc::Thread* signaling_thread, rtc::Thread* network_thread,
                 rtc::Thread* worker_thread, const RTCConfiguration& config,
                 const cricket::NetworkAllowList& allow, PeerConnectionObserver* observer);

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

  rtc::Thread* signaling_thread() const { return signaling_thread_; }
  rtc::Thread* network_thread() const { return network_thread_; }
  rtc::Thread* worker_thread() const { return worker_thread_; }

 protected:
  ~PeerConnection() override;

 private:
  RTCError ApplyLocal(SessionDescriptionInterface* desc);
  RTCError ApplyRemote(SessionDescriptionInterface* desc);
  // JsepTransportController::Observer, network thread.
  void OnTransportStateChanged(IceTransportState ice, DtlsTransportState dtls) override;
  void OnSelectedPairChanged(const cricket::CandidatePairChangeEvent& event) override;
  void OnSctpTransportReady(cricket::SctpTransport* sctp, rtc::SSLRole role) override;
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

  // Network thread.
  std::unique_ptr<JsepTransportController> transport_;
  IceConnectionState last_ice_n_ = kIceConnectionNew;
  PeerConnectionState last_pc_n_ = PeerConnectionState::kNew;
};

}  // namespace webrtc

#endif  // PC_PEER_CONNECTION_H_
