#include "pc/jsep_transport_controller.h"

namespace webrtc {

namespace {

cricket::IcePacketLink PacketLinkOf(std::shared_ptr<SimulatedTwoWayLink> link) {
  return [link](bool outgoing, std::vector<uint8_t> packet,
                std::function<void(std::vector<uint8_t>)> deliver) {
    link->Send(outgoing, std::move(packet),
               [deliver = std::move(deliver)](std::vector<uint8_t> p, int64_t) {
                 deliver(std::move(p));
               });
  };
}

}  // namespace

JsepTransportController::JsepTransportController(const Config& config, Observer* observer)
    : config_(config), observer_(observer) {}

JsepTransportController::~JsepTransportController() {
  sctp_.reset();
  dtls_.reset();
  ice_.reset();
}

std::unique_ptr<cricket::P2PTransportChannel> JsepTransportController::CreateIceTransport(
    int media_type) {
  cricket::IceTransportInit init;
  init.transport_name = "0";
  init.network_thread = config_.network_thread;
  init.socket_factory = config_.network_thread->socketserver();
  init.allow_list = config_.allow_list;
  init.media_type = media_type;
  cricket::IceTransportFactory* factory =
      config_.ice_factory ? config_.ice_factory : &default_factory_;
  return factory->CreateIceTransport(init);
}

std::unique_ptr<cricket::DtlsTransport> JsepTransportController::CreateDtlsTransport(
    cricket::P2PTransportChannel* ice, int media_type) {
  return std::make_unique<cricket::DtlsTransport>(ice, config_.identity, media_type);
}

void JsepTransportController::CreateTransports(bool controlling, cricket::MediaType type) {
  if (ice_) return;
  // Named after the section whose transport the bundle uses: 0 audio,
  // 1 video, 2 data.
  int media_type = type == cricket::MEDIA_TYPE_AUDIO   ? 0
                   : type == cricket::MEDIA_TYPE_VIDEO ? 1
                                                       : 2;
  ice_ = CreateIceTransport(media_type);
  ice_->SetIceRole(controlling ? cricket::ICEROLE_CONTROLLING : cricket::ICEROLE_CONTROLLED);
  ice_->SetIceParameters(config_.local_ice);
  if (link_under_ice_) ice_->SetPacketLinkForTesting(PacketLinkOf(link_under_ice_));
  ice_->SignalIceTransportStateChanged.connect(this, &JsepTransportController::OnIceState);
  ice_->SignalCandidatePairChanged.connect(this, &JsepTransportController::OnPairChanged);
  dtls_ = CreateDtlsTransport(ice_.get(), media_type);
  dtls_->SignalDtlsState.connect(this, &JsepTransportController::OnDtlsState);
  report_logger_.Attach(ice_.get(), dtls_.get());
  sctp_ = std::make_unique<cricket::SctpTransport>(config_.network_thread, dtls_.get());
  ice_->MaybeStartGathering();
}

std::vector<cricket::Candidate> JsepTransportController::SetLocalDescription(
    bool offer, cricket::MediaType type, bool has_data) {
  CreateTransports(offer, type);
  local_set_ = true;
  offerer_ = offer;
  local_data_ = has_data;
  MaybeStartDtlsAndSctp();
  return ice_->local_candidates();
}

RTCError JsepTransportController::SetRemoteTransport(
    const cricket::MediaContentDescription& section, bool has_data) {
  if (!section.transport.identity_fingerprint) {
    return RTCError(RTCErrorType::INVALID_PARAMETER, "No DTLS fingerprint");
  }
  const rtc::SSLFingerprint& fp = *section.transport.identity_fingerprint;
  if (rtc::FingerprintDigestLength(fp.algorithm) != fp.digest.size() || fp.digest.empty()) {
    return RTCError(RTCErrorType::INVALID_PARAMETER, "Unusable DTLS fingerprint");
  }
  CreateTransports(/*controlling=*/local_set_, section.type);
  if (section.transport.ice_lite) ice_->SetIceRole(cricket::ICEROLE_CONTROLLING);
  remote_ice_ = cricket::IceParameters(section.transport.ice_ufrag, section.transport.ice_pwd);
  ice_->SetRemoteIceParameters(remote_ice_);
  remote_set_ = true;
  for (const cricket::Candidate& c : section.candidates) AddRemoteCandidate(c);
  dtls_->SetRemoteFingerprint(fp.algorithm, reinterpret_cast<const uint8_t*>(fp.digest.data()),
                              fp.digest.size());
  remote_role_ = section.transport.connection_role;
  remote_data_ = has_data;
  if (section.sctp_port > 0) remote_sctp_port_ = section.sctp_port;
  if (section.max_message_size > 0) remote_max_message_ = section.max_message_size;
  MaybeStartDtlsAndSctp();
  return RTCError::OK();
}

RTCError JsepTransportController::AddRemoteCandidate(const cricket::Candidate& candidate) {
  if (!ice_ || !remote_set_) {
    return RTCError(RTCErrorType::INVALID_STATE, "No remote description for the candidate");
  }
  cricket::Candidate c = candidate;
  c.set_username(remote_ice_.ufrag);
  c.set_password(remote_ice_.pwd);
  ice_->AddRemoteCandidate(c);
  return RTCError::OK();
}

void JsepTransportController::InsertLinkSimulatorUnderIce(
    const BuiltInNetworkBehaviorConfig& config, uint64_t seed) {
  if (link_under_ice_) {
    link_under_ice_->SetConfig(config);
    return;
  }
  link_under_ice_ = std::make_shared<SimulatedTwoWayLink>(config_.network_thread, config, seed);
  if (ice_) ice_->SetPacketLinkForTesting(PacketLinkOf(link_under_ice_));
}

const SimulatedPacketPipe::Stats* JsepTransportController::link_under_ice_stats(
    bool outgoing) const {
  return link_under_ice_ ? &link_under_ice_->stats(outgoing) : nullptr;
}

std::map<uint32_t, SimulatedTwoWayLink::SsrcStats>
JsepTransportController::link_under_ice_ssrc_stats(bool outgoing) const {
  if (!link_under_ice_) return {};
  return link_under_ice_->ssrc_stats(outgoing);
}

void JsepTransportController::MaybeStartDtlsAndSctp() {
  if (!local_set_ || !remote_set_ || started_ || !dtls_) return;
  // The offerer's actpass meets the answer's active (we serve) or passive.
  rtc::SSLRole role;
  if (offerer_) {
    role = remote_role_ == cricket::CONNECTIONROLE_PASSIVE ? rtc::SSL_CLIENT : rtc::SSL_SERVER;
  } else {
    role = remote_role_ == cricket::CONNECTIONROLE_ACTIVE ? rtc::SSL_SERVER : rtc::SSL_CLIENT;
  }
  started_ = true;
  dtls_->SetDtlsRole(role);
  // DTLS runs for media too; SCTP only when both sides kept a data section.
  if (!local_data_ || !remote_data_) return;
  sctp_->Start(cricket::kDefaultSctpPort, remote_sctp_port_, remote_max_message_);
  observer_->OnSctpTransportReady(sctp_.get(), role);
}

void JsepTransportController::Close() {
  sctp_.reset();
  if (dtls_) dtls_->Close();
  dtls_.reset();
  if (ice_) ice_->Close();
  ice_.reset();
}

void JsepTransportController::OnIceState(cricket::P2PTransportChannel*) {
  if (ice_ && dtls_) observer_->OnTransportStateChanged(ice_->GetIceTransportState(), dtls_->dtls_state());
}

void JsepTransportController::OnDtlsState(cricket::DtlsTransport*, DtlsTransportState,
                                          DtlsTransportState) {
  if (ice_ && dtls_) observer_->OnTransportStateChanged(ice_->GetIceTransportState(), dtls_->dtls_state());
}

void JsepTransportController::OnPairChanged(cricket::P2PTransportChannel*,
                                            const cricket::CandidatePairChangeEvent& event) {
  observer_->OnSelectedPairChanged(event);
}

}  // namespace webrtc
