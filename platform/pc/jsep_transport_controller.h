#ifndef PC_JSEP_TRANSPORT_CONTROLLER_H_
#define PC_JSEP_TRANSPORT_CONTROLLER_H_

#include <map>
#include <memory>
#include <vector>

#include "api/rtc_error.h"
#include "p2p/base/dtls_transport.h"
#include "p2p/base/ice_transport_factory.h"
#include "p2p/base/p2p_transport_channel.h"
#include "p2p/base/ssl_identity.h"
#include "p2p/base/transport_report_logger.h"
#include "pc/media_content_description.h"
#include "pc/sctp_transport.h"
#include "rtc_base/thread.h"
#include "test/network/simulated_two_way_link.h"

namespace webrtc {

// The one bundled transport of a peer connection: ICE, DTLS on it and SCTP
// on that, made and configured from the descriptions. Network thread only.
class JsepTransportController : public sigslot::has_slots<> {
 public:
  class Observer {
   public:
    virtual void OnTransportStateChanged(IceTransportState ice, DtlsTransportState dtls) = 0;
    virtual void OnSelectedPairChanged(const cricket::CandidatePairChangeEvent& event) = 0;
    // SCTP runs (both sides kept a data section) with this DTLS role.
    virtual void OnSctpTransportReady(cricket::SctpTransport* sctp, rtc::SSLRole role) = 0;

   protected:
    virtual ~Observer() = default;
  };

  struct Config {
    rtc::Thread* network_thread = nullptr;
    cricket::NetworkAllowList allow_list;
    std::shared_ptr<rtc::SSLIdentity> identity;
    cricket::IceParameters local_ice;
    cricket::IceTransportFactory* ice_factory = nullptr;  // default when null
  };

  JsepTransportController(const Config& config, Observer* observer);
  ~JsepTransportController() override;

  // Our description is set: makes the transport (gathering its candidates,
  // which are returned) on the first call.
  std::vector<cricket::Candidate> SetLocalDescription(bool offer, cricket::MediaType type,
                                                      bool has_data);
  // The peer's transport section (with its data section's SCTP values).
  // Refused before anything changes when it cannot be used.
  RTCError SetRemoteTransport(const cricket::MediaContentDescription& section, bool has_data);
  // A candidate the peer trickled after its description, with the
  // description's credentials.
  RTCError AddRemoteCandidate(const cricket::Candidate& candidate);
  void Close();

  // For tests: a simulated link under ICE (see
  // PeerConnection::InsertLinkSimulatorUnderIce); null stats without one.
  void InsertLinkSimulatorUnderIce(const BuiltInNetworkBehaviorConfig& config, uint64_t seed);
  const SimulatedPacketPipe::Stats* link_under_ice_stats(bool outgoing) const;
  // Per SSRC of the RTP packets; empty without a link.
  std::map<uint32_t, SimulatedTwoWayLink::SsrcStats> link_under_ice_ssrc_stats(
      bool outgoing) const;

  cricket::P2PTransportChannel* ice_transport() const { return ice_.get(); }
  cricket::DtlsTransport* dtls_transport() const { return dtls_.get(); }
  cricket::SctpTransport* sctp_transport() const { return sctp_.get(); }

 private:
  void CreateTransports(bool controlling, cricket::MediaType type);
  std::unique_ptr<cricket::P2PTransportChannel> CreateIceTransport(int media_type);
  std::unique_ptr<cricket::DtlsTransport> CreateDtlsTransport(cricket::P2PTransportChannel* ice,
                                                              int media_type);
  void MaybeStartDtlsAndSctp();
  void OnIceState(cricket::P2PTransportChannel* ice);
  void OnDtlsState(cricket::DtlsTransport* dtls, DtlsTransportState old_state,
                   DtlsTransportState state);
  void OnPairChanged(cricket::P2PTransportChannel* ice,
                     const cricket::CandidatePairChangeEvent& event);

  const Config config_;
  Observer* const observer_;
  cricket::DefaultIceTransportFactory default_factory_;
  // Before the transports, so that it outlives them.
  cricket::TransportReportLogger report_logger_;
  std::unique_ptr<cricket::P2PTransportChannel> ice_;
  std::unique_ptr<cricket::DtlsTransport> dtls_;
  std::unique_ptr<cricket::SctpTransport> sctp_;
  bool local_set_ = false;
  bool remote_set_ = false;
  bool offerer_ = false;
  bool local_data_ = false;
  bool remote_data_ = false;
  bool started_ = false;
  int remote_sctp_port_ = cricket::kDefaultSctpPort;
  int remote_max_message_ = cricket::kDefaultMaxMessageSize;
  cricket::ConnectionRole remote_role_ = cricket::CONNECTIONROLE_NONE;
  cricket::IceParameters remote_ice_;
  // Shared with the ICE transport's ports, whose packets may still be in it.
  std::shared_ptr<SimulatedTwoWayLink> link_under_ice_;
};

}  // namespace webrtc

#endif  // PC_JSEP_TRANSPORT_CONTROLLER_H_
