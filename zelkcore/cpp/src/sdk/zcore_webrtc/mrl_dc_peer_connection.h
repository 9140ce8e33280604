#ifndef SDK_ZCORE_WEBRTC_MRL_DC_PEER_CONNECTION_H_
#define SDK_ZCORE_WEBRTC_MRL_DC_PEER_CONNECTION_H_

#include <memory>
#include <string>

#include "api/jsep.h"
#include "api/peer_connection_interface.h"
#include "api/scoped_refptr.h"
#include "rtc_base/async_invoker.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"
#include "sdk/zcore_webrtc/mrl_connection_state.h"

namespace zelk {

// One peer connection that carries only data channels: no SDP rewriting,
// no media, no timers. Platform callbacks move to the thread that created
// it; every signal is emitted there.
class MrlDataChannelPeerConnection : public webrtc::PeerConnectionObserver,
                                     public webrtc::CreateSessionDescriptionObserver {
 public:
  static rtc::scoped_refptr<MrlDataChannelPeerConnection> Create(const std::string& connection_id,
                                                                 bool log_enabled);

  // Owner thread only.
  void SetPeerConnection(rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc);
  virtual rtc::scoped_refptr<webrtc::DataChannelInterface> CreateDataChannel(
      const std::string& label, const webrtc::DataChannelInit* init);
  void CreateOffer(const webrtc::PeerConnectionInterface::RTCOfferAnswerOptions& options);
  // Applies the remote text unchanged: an answer when we offered, else an offer.
  void ProcessSdpDescription(const std::string& sdp);
  void Close();

  ConnectionState state() const { return state_; }
  const std::string& connection_id() const { return connection_id_; }
  const std::string& local_sdp() const { return local_sdp_; }
  const std::string& selected_address() const { return selected_address_; }

  // (connection id, state, selected remote address)
  sigslot::signal3<const std::string&, ConnectionState, const std::string&>
      SignalPeerConnectionChanged;
  // (connection id, local SDP)
  sigslot::signal2<const std::string&, const std::string&> SignalPeerSdpCreated;
  // (connection id, error text)
  sigslot::signal2<const std::string&, const std::string&> SignalPeerError;

  // PeerConnectionObserver, on a platform thread.
  void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override {}
  void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override {}
  void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState) override {}
  void OnIceCandidate(const webrtc::IceCandidateInterface*) override {}
  void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) override;
  void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override;
  void OnIceSelectedCandidatePairChanged(const cricket::CandidatePairChangeEvent& event) override;

  // CreateSessionDescriptionObserver, on a platform thread.
  void OnSuccess(webrtc::SessionDescriptionInterface* desc) override;
  void OnFailure(webrtc::RTCError error) override;

  // The set-description results, on the owner thread.
  void OnSetSuccess(bool local);
  void OnSetFailure(const std::string& error);

 protected:
  MrlDataChannelPeerConnection(const std::string& connection_id, bool log_enabled);
  ~MrlDataChannelPeerConnection() override;

 private:
  template <class F>
  void Post(const rtc::Location& from, F&& f);
  void SetState(ConnectionState state);
  void ProcessLocalSdp_w(const std::string& sdp);
  void OnIceConnectionChange_w(webrtc::PeerConnectionInterface::IceConnectionState state);
  void OnConnectionChange_w(webrtc::PeerConnectionInterface::PeerConnectionState state);
  void ConnectFailed_w(const std::string& error);

  const bool log_enabled_;
  const std::string connection_id_;
  ConnectionState state_ = ConnectionState::kClosed;
  bool is_initiator_ = false;
  rtc::Thread* const owned_thread_;
  std::unique_ptr<rtc::AsyncInvoker> invoker_;
  rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc_;
  std::string local_sdp_;
  std::string selected_address_;
};

}  // namespace zelk

#endif  // SDK_ZCORE_WEBRTC_MRL_DC_PEER_CONNECTION_H_
