#include "pc/peer_connection.h"

#include <utility>

#include "pc/jsep_ice_candidate.h"
#include "pc/jsep_session_description.h"
#include "pc/media_stream.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/time_utils.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"

namespace webrtc {

namespace {

// What we accept in one message: large enough for 1 MiB between our peers
// (the SCTP socket buffers are sized for it).
constexpr int kOurMaxMessageSize = 2 * 1024 * 1024;

PeerConnectionInterface::IceConnectionState ToLegacy(IceTransportState s) {
  switch (s) {
    case IceTransportState::kNew:
      return PeerConnectionInterface::kIceConnectionNew;
    case IceTransportState::kChecking:
      return PeerConnectionInterface::kIceConnectionChecking;
    case IceTransportState::kConnected:
      return PeerConnectionInterface::kIceConnectionConnected;
    case IceTransportState::kCompleted:
      return PeerConnectionInterface::kIceConnectionCompleted;
    case IceTransportState::kFailed:
      return PeerConnectionInterface::kIceConnectionFailed;
    case IceTransportState::kDisconnected:
      return PeerConnectionInterface::kIceConnectionDisconnected;
    case IceTransportState::kClosed:
      return PeerConnectionInterface::kIceConnectionClosed;
  }
  return PeerConnectionInterface::kIceConnectionNew;
}

template <class Observer, class F>
void PostToObserver(rtc::Thread* thread, Observer* observer, F f) {
  if (!observer) return;
  rtc::scoped_refptr<Observer> keep(observer);
  thread->PostTask(RTC_FROM_HERE, [keep, f]() { f(keep.get()); });
}

}  // namespace

PeerConnection::PeerConnection(rtc::Thread* signaling_thread, rtc::Thread* network_thread,
                               rtc::Thread* worker_thread, const RTCConfiguration& config,
                               const cricket::NetworkAllowList& allow,
                               PeerConnectionObserver* observer,
                               PeerConnectionMediaDependencies media,
                               std::shared_ptr<rtc::SSLIdentity> identity)
    : signaling_thread_(signaling_thread),
      network_thread_(network_thread),
      worker_thread_(worker_thread),
      config_(config),
      allow_(allow),
      observer_(observer),
      identity_(identity ? std::move(identity)
                         : rtc::SSLIdentity::CreateEcdsa(rtc::CreateRandomString(8))),
      session_id_(std::to_string(rtc::CreateRandomId64() & 0x7FFFFFFFFFFFFFFFull)),
      cname_(rtc::CreateRandomString(16)),
      media_deps_(std::move(media)) {
  if (!config_.enable_dtls_srtp.value_or(true)) {
    RTC_LOG(LS_WARNING) << "enable_dtls_srtp is off; DTLS-SRTP is used anyway";
  }
  local_info_.ice = cricket::CreateRandomIceParameters();
  if (identity_) local_info_.fingerprint = *identity_->Fingerprint("sha-256");
  local_info_.max_message_size = kOurMaxMessageSize;
  JsepTransportController::Config tc;
  tc.network_thread = network_thread_;
  tc.allow_list = allow_;
  tc.allow_list.disable_ipv6 = config_.disable_ipv6;
  tc.allow_list.max_ipv6_networks = config_.max_ipv6_networks;
  tc.identity = identity_;
  tc.local_ice = local_info_.ice;
  transport_ = std::make_unique<JsepTransportController>(tc, &transport_events_);
  // Posted callbacks may outlive us: they check that we are still there
  // (both run on the signaling thread).
  PeerConnection* self = this;
  std::weak_ptr<int> alive = alive_weak_;
  data_ = std::make_unique<DataChannelController>(
      signaling_thread_, network_thread_,
      [self, alive](rtc::scoped_refptr<DataChannelInterface> ch) {
        if (alive.lock()) self->OnRemoteDataChannel(ch);
      });
  InitMedia();
}

PeerConnection::~PeerConnection() {
  alive_.reset();
  TearDownMedia();
  network_thread_->Invoke<void>(RTC_FROM_HERE, [this] {
    if (data_) data_->OnTransportGone();
    srtp_.reset();
    transport_.reset();
  });
  data_.reset();
  // The Call goes after its channels, on its thread.
  worker_thread_->Invoke<void>(RTC_FROM_HERE, [this] {
    SetAddedTarget(nullptr);
    call_.reset();
    worker_alive_.reset();
  });
}

bool PeerConnection::IsOfferer() const {
  return local_desc_ && local_desc_->GetType() == SdpType::kOffer;
}

void PeerConnection::CreateOffer(CreateSessionDescriptionObserver* observer,
                                 const RTCOfferAnswerOptions& options) {
  if (!observer) return;
  if (closed_ || !identity_) {
    PostToObserver(signaling_thread_, observer, [](CreateSessionDescriptionObserver* o) {
      o->OnFailure(RTCError(RTCErrorType::INVALID_STATE, "CreateOffer on a closed connection"));
    });
    return;
  }
  // The legacy options ask for receiving sections of a kind we lack.
  const std::pair<int, cricket::MediaType> wanted[] = {
      {options.offer_to_receive_audio, cricket::MEDIA_TYPE_AUDIO},
      {options.offer_to_receive_video, cricket::MEDIA_TYPE_VIDEO}};
  for (const auto& [count, type] : wanted) {
    if (count <= 0) continue;
    bool have = false;
    for (const auto& t : transceivers_) have |= t->media_type() == type;
    if (!have) {
      RtpTransceiverInit init;
      init.direction = RtpTransceiverDirection::kRecvOnly;
      NewTransceiver(type, nullptr, init);
    }
  }
  std::vector<MediaSectionRequest> media;
  for (const auto& t : transceivers_) {
    if (!t->mid()) t->set_mid(NextMid());
    media.push_back(RequestFor(*t));
  }
  if (data_wanted_ && data_mid_.empty()) data_mid_ = NextMid();
  auto desc = CreateOfferDescription(local_info_, media, data_wanted_, data_mid_, session_id_,
                                     std::to_string(session_version_++),
                                     have_caps_ ? &caps_ : nullptr);
  std::shared_ptr<SessionDescriptionInterface> result(
      new JsepSessionDescription(SdpType::kOffer, std::move(desc)));
  PostToObserver(signaling_thread_, observer, [result](CreateSessionDescriptionObserver* o) {
    o->OnSuccess(result->Clone().release());
  });
}

void PeerConnection::CreateAnswer(CreateSessionDescriptionObserver* observer,
                                  const RTCOfferAnswerOptions&) {
  if (!observer) return;
  if (closed_ || signaling_state_ != kHaveRemoteOffer || !remote_desc_) {
    PostToObserver(signaling_thread_, observer, [](CreateSessionDescriptionObserver* o) {
      o->OnFailure(RTCError(RTCErrorType::INVALID_STATE,
                            "CreateAnswer needs a remote offer"));
    });
    return;
  }
  std::vector<MediaSectionRequest> media;
  for (const auto& t : transceivers_) {
    if (t->mid()) media.push_back(RequestFor(*t));
  }
  auto answer = CreateAnswerDescription(*remote_desc_->description(), local_info_, media,
                                        session_id_, std::to_string(session_version_++),
                                        have_caps_ ? &caps_ : nullptr);
  if (!answer.ok()) {
    RTCError err = answer.MoveError();
    PostToObserver(signaling_thread_, observer,
                   [err](CreateSessionDescriptionObserver* o) { o->OnFailure(err); });
    return;
  }
  std::shared_ptr<SessionDescriptionInterface> result(
      new JsepSessionDescription(SdpType::kAnswer, answer.MoveValue()));
  PostToObserver(signaling_thread_, observer, [result](CreateSessionDescriptionObserver* o) {
    o->OnSuccess(result->Clone().release());
  });
}

void PeerConnection::SetLocalDescription(SetSessionDescriptionObserver* observer,
                                         SessionDescriptionInterface* desc) {
  std::unique_ptr<SessionDescriptionInterface> owned(desc);
  RTCError err = !owned ? RTCError(RTCErrorType::INVALID_PARAMETER, "No description")
                        : ApplyLocal(owned.release());
  PostToObserver(signaling_thread_, observer, [err](SetSessionDescriptionObserver* o) {
    if (err.ok()) {
      o->OnSuccess();
    } else {
      o->OnFailure(err);
    }
  });
}

void PeerConnection::SetRemoteDescription(SetSessionDescriptionObserver* observer,
                                          SessionDescriptionInterface* desc) {
  std::unique_ptr<SessionDescriptionInterface> owned(desc);
  RTCError err = !owned ? RTCError(RTCErrorType::INVALID_PARAMETER, "No description")
                        : ApplyRemote(owned.release());
  PostToObserver(signaling_thread_, observer, [err](SetSessionDescriptionObserver* o) {
    if (err.ok()) {
      o->OnSuccess();
    } else {
      o->OnFailure(err);
    }
  });
}

RTCError PeerConnection::ApplyLocal(SessionDescriptionInterface* raw) {
  std::unique_ptr<SessionDescriptionInterface> desc(raw);
  if (closed_) return RTCError(RTCErrorType::INVALID_STATE, "Connection is closed");
  SdpType type = desc->GetType();
  SignalingState next;
  if (type == SdpType::kOffer && (signaling_state_ == kStable || signaling_state_ == kHaveLocalOffer)) {
    next = kHaveLocalOffer;
  } else if (type == SdpType::kAnswer && signaling_state_ == kHaveRemoteOffer) {
    next = kStable;
  } else {
    return RTCError(RTCErrorType::INVALID_STATE,
                    std::string("Cannot set local ") + desc->type() + " in state " +
                        SignalingStateToString(signaling_state_));
  }
  cricket::MediaContentDescription* data = FindTransportSection(desc->description());
  if (data) {
    bool offer = type == SdpType::kOffer;
    bool has_data = FindDataSection(*desc->description()) != nullptr;
    std::vector<cricket::Candidate> candidates =
        network_thread_->Invoke<std::vector<cricket::Candidate>>(RTC_FROM_HERE, [&] {
          std::vector<cricket::Candidate> c =
              transport_->SetLocalDescription(offer, data->type, has_data);
          if (srtp_) srtp_->SetDtlsTransport(transport_->dtls_transport());
          return c;
        });
    // The system never trickles: its peers read the candidates from here.
    for (auto& m : desc->description()->contents()) {
      if (m.port == 0 || m.type == cricket::MEDIA_TYPE_UNSUPPORTED) continue;
      for (const auto& c : candidates) m.candidates.push_back(c);
    }
    if (gathering_state_ != kIceGatheringComplete) {
      gathering_state_ = kIceGatheringComplete;
      std::string mid = data->mid;
      PostToSelf([candidates, mid](PeerConnection* self) {
        if (!self->observer_ || self->closed_) return;
        self->observer_->OnIceGatheringChange(kIceGatheringGathering);
        for (const auto& c : candidates) {
          JsepIceCandidate ic(mid, 0, c);
          self->observer_->OnIceCandidate(&ic);
        }
        self->observer_->OnIceGatheringChange(kIceGatheringComplete);
      });
    }
  }
  RTCError media_err = UpdateChannels(*desc->description(), /*local=*/true, type);
  if (!media_err.ok()) return media_err;
  local_desc_ = std::move(desc);
  SetSignalingState(next);
  return RTCError::OK();
}

RTCError PeerConnection::ApplyRemote(SessionDescriptionInterface* raw) {
  std::unique_ptr<SessionDescriptionInterface> desc(raw);
  if (closed_) return RTCError(RTCErrorType::INVALID_STATE, "Connection is closed");
  SdpType type = desc->GetType();
  SignalingState next;
  if (type == SdpType::kOffer && signaling_state_ == kStable) {
    next = kHaveRemoteOffer;
  } else if (type == SdpType::kAnswer && signaling_state_ == kHaveLocalOffer) {
    next = kStable;
  } else {
    return RTCError(RTCErrorType::INVALID_STATE,
                    std::string("Cannot set remote ") + desc->type() + " in state " +
                        SignalingStateToString(signaling_state_));
  }
  const cricket::MediaContentDescription* data = FindDataSection(*desc->description());
  if (type == SdpType::kAnswer && data_wanted_ && !data) {
    return RTCError(RTCErrorType::INVALID_PARAMETER, "The answer rejected the data section");
  }
  const cricket::MediaContentDescription* transport = FindTransportSection(*desc->description());
  if (transport) {
    RTCError err = ValidateRemoteTransport(*transport);
    if (!err.ok()) return err;
    cricket::MediaContentDescription section = *transport;
    if (data) {
      section.sctp_port = data->sctp_port;
      section.max_message_size = data->max_message_size;
    }
    bool has_data = data != nullptr;
    err = network_thread_->Invoke<RTCError>(RTC_FROM_HERE, [&] {
      RTCError e = transport_->SetRemoteTransport(section, has_data);
      if (e.ok() && srtp_) srtp_->SetDtlsTransport(transport_->dtls_transport());
      return e;
    });
    if (!err.ok()) return err;
  }
  ApplyRemoteMedia(*desc->description(), type == SdpType::kOffer);
  RTCError media_err = UpdateChannels(*desc->description(), /*local=*/false, type);
  if (!media_err.ok()) return media_err;
  remote_desc_ = std::move(desc);
  SetSignalingState(next);
  return RTCError::OK();
}

void PeerConnection::OnSctpTransportReady(cricket::SctpTransport* sctp, rtc::SSLRole role) {
  data_->SetTransport(sctp, role);
}

void PeerConnection::OnTransportStateChanged(IceTransportState ice, DtlsTransportState dtls) {
  IceConnectionState legacy = ToLegacy(ice);
  PeerConnectionState pc;
  if (ice == IceTransportState::kClosed || dtls == DtlsTransportState::kClosed) {
    pc = PeerConnectionState::kClosed;
  } else if (ice == IceTransportState::kFailed || dtls == DtlsTransportState::kFailed) {
    pc = PeerConnectionState::kFailed;
  } else if (ice == IceTransportState::kDisconnected) {
    pc = PeerConnectionState::kDisconnected;
  } else if (ice == IceTransportState::kNew && dtls == DtlsTransportState::kNew) {
    pc = PeerConnectionState::kNew;
  } else if ((ice == IceTransportState::kConnected || ice == IceTransportState::kCompleted) &&
             dtls == DtlsTransportState::kConnected) {
    // Connected only once DTLS is: ICE alone is not enough.
    pc = PeerConnectionState::kConnected;
  } else {
    pc = PeerConnectionState::kConnecting;
  }
  if (legacy == last_ice_n_ && pc == last_pc_n_) return;
  last_ice_n_ = legacy;
  last_pc_n_ = pc;
  PostToSelf([legacy, pc](PeerConnection* self) { self->OnStates(legacy, pc); });
}

void PeerConnection::OnSelectedPairChanged(const cricket::CandidatePairChangeEvent& event) {
  cricket::CandidatePairChangeEvent copy = event;
  PostToSelf([copy](PeerConnection* self) {
    if (self->observer_ && !self->closed_) self->observer_->OnIceSelectedCandidatePairChanged(copy);
  });
}

void PeerConnection::OnStates(IceConnectionState ice, PeerConnectionState pc) {
  if (closed_ || !observer_) return;
  if (ice != ice_state_) {
    ice_state_ = ice;
    observer_->OnStandardizedIceConnectionChange(ice);
    observer_->OnIceConnectionChange(ice);
  }
  if (pc != pc_state_) {
    pc_state_ = pc;
    observer_->OnConnectionChange(pc);
  }
}

void PeerConnection::OnRemoteDataChannel(rtc::scoped_refptr<DataChannelInterface> channel) {
  if (closed_ || !observer_) return;
  observer_->OnDataChannel(channel);
}

const SessionDescriptionInterface* PeerConnection::local_description() const {
  return local_desc_.get();
}

const SessionDescriptionInterface* PeerConnection::remote_description() const {
  return remote_desc_.get();
}

rtc::scoped_refptr<DataChannelInterface> PeerConnection::CreateDataChannel(
    const std::string& label, const DataChannelInit* config) {
  if (closed_) return nullptr;
  DataChannelInit init = config ? *config : DataChannelInit();
  rtc::scoped_refptr<SctpDataChannel> ch = data_->CreateDataChannel(label, init);
  if (!ch) return nullptr;
  if (!data_wanted_) {
    data_wanted_ = true;
    if (observer_) observer_->OnRenegotiationNeeded();
  }
  return ch;
}

bool PeerConnection::AddIceCandidate(const IceCandidateInterface* candidate) {
  if (closed_ || !candidate || !remote_desc_) return false;
  std::vector<cricket::MediaContentDescription>& contents =
      remote_desc_->description()->contents();
  cricket::MediaContentDescription* section = nullptr;
  const std::string mid = candidate->sdp_mid();
  const int index = candidate->sdp_mline_index();
  if (!mid.empty()) {
    section = remote_desc_->description()->GetContentByName(mid);
  } else if (index >= 0 && static_cast<size_t>(index) < contents.size()) {
    section = &contents[static_cast<size_t>(index)];
  }
  if (!section || section->port == 0) {
    RTC_LOG(LS_WARNING) << "AddIceCandidate: no usable section mid=" << mid
                        << " index=" << index;
    return false;
  }
  // Every section is bundled: the candidate is the one transport's.
  RTCError err = network_thread_->Invoke<RTCError>(
      RTC_FROM_HERE, [&] { return transport_->AddRemoteCandidate(candidate->candidate()); });
  if (!err.ok()) {
    RTC_LOG(LS_WARNING) << "AddIceCandidate: " << err.message();
    return false;
  }
  // The remote description shows what was added, as a peer reading it back
  // expects (once, however often the peer sends it).
  const cricket::Candidate& added = candidate->candidate();
  for (const cricket::Candidate& c : section->candidates) {
    if (c.address() == added.address() && c.protocol() == added.protocol()) return true;
  }
  section->candidates.push_back(added);
  return true;
}

void PeerConnection::SetSignalingState(SignalingState state) {
  if (state == signaling_state_) return;
  signaling_state_ = state;
  if (observer_) observer_->OnSignalingChange(state);
}

void PeerConnection::Close() {
  if (closed_) return;
  TearDownMedia();
  network_thread_->Invoke<void>(RTC_FROM_HERE, [this] {
    data_->OnTransportGone();
    transport_->Close();
  });
  SetSignalingState(kClosed);
  closed_ = true;
  if (!observer_) return;
  if (ice_state_ != kIceConnectionClosed) {
    ice_state_ = kIceConnectionClosed;
    observer_->OnStandardizedIceConnectionChange(ice_state_);
    observer_->OnIceConnectionChange(ice_state_);
  }
  if (pc_state_ != PeerConnectionState::kClosed) {
    pc_state_ = PeerConnectionState::kClosed;
    observer_->OnConnectionChange(pc_state_);
  }
}

}  // namespace webrtc
