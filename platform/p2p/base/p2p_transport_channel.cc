#include "p2p/base/p2p_transport_channel.h"

#include <algorithm>

#include "p2p/base/network_enumerator.h"
#include "p2p/base/stun_binding.h"
#include "p2p/base/tcp_port.h"
#include "p2p/base/udp_port.h"
#include "rtc_base/helpers.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"

namespace cricket {

namespace {

constexpr uint32_t MSG_TICK = 1;

// Better first: writable, then (controlled side) nominated, then priority,
// then the lower round trip.
bool Better(const Connection* a, const Connection* b, IceRole role) {
  if (a->writable() != b->writable()) return a->writable();
  if (role == ICEROLE_CONTROLLED && a->nominated() != b->nominated()) return a->nominated();
  if (a->priority() != b->priority()) return a->priority() > b->priority();
  return a->rtt() >= 0 && (b->rtt() < 0 || a->rtt() < b->rtt());
}

}  // namespace

P2PTransportChannel::P2PTransportChannel(const std::string& transport_name, int component,
                                         rtc::Thread* network_thread,
                                         rtc::SocketFactory* factory,
                                         const NetworkAllowList& allow, const IceConfig& config,
                                         int media_type)
    : transport_name_(transport_name),
      component_(component),
      network_thread_(network_thread),
      factory_(factory),
      allow_(allow),
      config_(config),
      media_type_(media_type),
      tiebreaker_(rtc::CreateRandomId64()) {}

P2PTransportChannel::~P2PTransportChannel() {
  ClearMessages();
  selected_ = nullptr;
  connections_.clear();
  ports_.clear();
}

void P2PTransportChannel::SetIceRole(IceRole role) {
  if (role_ == role) return;
  role_ = role;
  for (auto& c : connections_) c->set_use_candidate_on_pings(false);
}

void P2PTransportChannel::SetIceParameters(const IceParameters& ice) {
  // Ports keep the credentials they were made with: no ICE restart.
  local_ice_ = ice;
}

void P2PTransportChannel::SetRemoteIceParameters(const IceParameters& ice) {
  remote_ice_ = ice;
  ScheduleTick();
}

void P2PTransportChannel::MaybeStartGathering() {
  if (gathering_state_ != kIceGatheringNew || closed_) return;
  gathering_state_ = kIceGatheringGathering;
  SignalGatheringState(this);
  std::vector<rtc::IPAddress> addresses = EnumerateLocalAddresses(allow_);
  uint16_t preference = 0xFFFF;
  for (const rtc::IPAddress& ip : addresses) {
    std::vector<std::unique_ptr<IcePort>> made;
    if (!allow_.disable_udp) {
      auto udp = std::make_unique<UDPPort>(factory_, ip, local_ice_.ufrag, local_ice_.pwd,
                                           preference);
      if (udp->Init()) made.push_back(std::move(udp));
    }
    if (!allow_.disable_tcp) {
      auto tcp = std::make_unique<TCPPort>(factory_, ip, local_ice_.ufrag, local_ice_.pwd,
                                           preference);
      if (tcp->Init()) made.push_back(std::move(tcp));
    }
    --preference;
    for (auto& port : made) {
      port->SignalReadPacket.connect(this, &P2PTransportChannel::OnPortReadPacket);
      port->SetPacketLinkForTesting(packet_link_);
      IcePort* raw = port.get();
      ports_.push_back(std::move(port));
      for (const Candidate& c : CandidatesOf(raw)) {
        RTC_LOG(LS_INFO) << transport_name_ << ": gathered " << c.ToString();
        SignalCandidateGathered(this, c);
      }
      for (const Candidate& remote : remote_candidates_) PairWithPort(raw, remote);
    }
  }
  if (ports_.empty()) RTC_LOG(LS_WARNING) << transport_name_ << ": no usable local address";
  gathering_state_ = kIceGatheringComplete;
  SignalGatheringState(this);
  ScheduleTick();
}

std::vector<Candidate> P2PTransportChannel::CandidatesOf(IcePort* port) {
  std::vector<Candidate> out = {port->candidate()};
  if (port->protocol() == TCP_PROTOCOL_NAME) {
    out.push_back(static_cast<TCPPort*>(port)->active_candidate());
  }
  return out;
}

std::vector<Candidate> P2PTransportChannel::local_candidates() const {
  std::vector<Candidate> out;
  for (const auto& p : ports_) {
    for (const Candidate& c : CandidatesOf(p.get())) out.push_back(c);
  }
  return out;
}

std::vector<const Connection*> P2PTransportChannel::connections() const {
  std::vector<const Connection*> out;
  for (const auto& c : connections_) out.push_back(c.get());
  return out;
}

void P2PTransportChannel::AddRemoteCandidate(const Candidate& candidate) {
  if (closed_) return;
  // UDP candidates, and TCP ones we can connect to (passive or
  // simultaneous-open); an active peer reaches us and is learnt then.
  bool tcp_target = candidate.protocol() == TCP_PROTOCOL_NAME &&
                    (candidate.tcptype() == TCPTYPE_PASSIVE_STR ||
                     candidate.tcptype() == TCPTYPE_SIMOPEN_STR);
  if ((candidate.protocol() != UDP_PROTOCOL_NAME && !tcp_target) ||
      candidate.address().ipaddr().IsNil() || candidate.address().port() == 0) {
    RTC_LOG(LS_INFO) << transport_name_ << ": remote candidate not paired "
                     << candidate.ToString();
    return;
  }
  for (const Candidate& c : remote_candidates_) {
    if (c.address() == candidate.address() && c.protocol() == candidate.protocol()) return;
  }
  remote_candidates_.push_back(candidate);
  PairWithPorts(candidate);
  ScheduleTick();
}

void P2PTransportChannel::PairWithPorts(const Candidate& remote) {
  for (auto& p : ports_) PairWithPort(p.get(), remote);
}

void P2PTransportChannel::PairWithPort(IcePort* port, const Candidate& remote) {
  if (port->local_address().family() != remote.address().family() ||
      port->protocol() != remote.protocol() || FindConnection(port, remote.address())) {
    return;
  }
  if (port->protocol() == TCP_PROTOCOL_NAME) {
    static_cast<TCPPort*>(port)->ConnectTo(remote.address());
  }
  CreateConnection(port, remote);
}

Connection* P2PTransportChannel::FindConnection(IcePort* port,
                                                const rtc::SocketAddress& remote) const {
  for (const auto& c : connections_) {
    if (c->port() == port && c->remote_candidate().address() == remote) return c.get();
  }
  return nullptr;
}

Connection* P2PTransportChannel::CreateConnection(IcePort* port, const Candidate& remote) {
  connections_.push_back(std::make_unique<Connection>(this, port, remote, rtc::TimeMillis()));
  Connection* c = connections_.back().get();
  had_connection_ = true;
  RTC_LOG(LS_INFO) << transport_name_ << ": created " << c->ToString();
  SignalConnectionCreated(this, c);
  UpdateState();
  return c;
}

int P2PTransportChannel::SendPacket(const char* data, size_t len) {
  if (!selected_ || !selected_->writable()) {
    error_ = ENOTCONN;
    return -1;
  }
  if (send_filter_ && !send_filter_(data, len)) return static_cast<int>(len);
  int sent = selected_->Send(data, len);
  if (sent < 0) error_ = selected_->port()->GetError();
  return sent;
}

void P2PTransportChannel::SetPacketLinkForTesting(IcePacketLink link) {
  packet_link_ = std::move(link);
  for (auto& p : ports_) p->SetPacketLinkForTesting(packet_link_);
}

void P2PTransportChannel::Close() {
  if (closed_) return;
  closed_ = true;
  ClearMessages();
  tick_scheduled_ = false;
  selected_ = nullptr;
  // Each connection goes with its event, as when it dies of silence.
  while (!connections_.empty()) {
    std::unique_ptr<Connection> dead = std::move(connections_.back());
    connections_.pop_back();
    SignalConnectionDestroyed(this, dead.get(), connections_.size());
  }
  ports_.clear();
  writable_ = false;
  receiving_ = false;
  state_ = webrtc::IceTransportState::kClosed;
  SignalIceTransportStateChanged(this);
}

void P2PTransportChannel::OnPortReadPacket(IcePort* port, const char* data, size_t len,
                                           const rtc::SocketAddress& from,
                                           int64_t packet_time_us) {
  if (closed_) return;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  Connection* conn = FindConnection(port, from);
  if (!StunMessage::IsStunPacket(bytes, len)) {
    if (conn) {
      conn->OnPacket(data, len, rtc::TimeMillis(), packet_time_us);
    } else {
      ++dropped_packets_;
    }
    return;
  }
  StunMessage msg;
  StunParseResult r = msg.Read(bytes, len);
  if (r != StunParseResult::kOk) {
    RTC_LOG(LS_WARNING) << transport_name_ << ": dropped STUN from " << from.ToString() << ": "
                        << StunParseResultToString(r);
    ++dropped_packets_;
    return;
  }
  if (msg.type() == STUN_BINDING_REQUEST) {
    HandleBindingRequest(port, msg, from);
  } else if (msg.type() == STUN_BINDING_RESPONSE || msg.type() == STUN_BINDING_ERROR_RESPONSE) {
    // Answers must carry our peer's integrity; others are forged or stale.
    if (!conn || remote_ice_.pwd.empty() || !msg.ValidateMessageIntegrity(remote_ice_.pwd) ||
        !conn->OnBindingResponse(msg, rtc::TimeMillis())) {
      ++dropped_packets_;
      return;
    }
    SortAndSwitch("check answered");
  } else if (msg.type() == STUN_BINDING_INDICATION && conn) {
    conn->OnPacket(nullptr, 0, rtc::TimeMillis(), packet_time_us);
  } else {
    ++dropped_packets_;
  }
}

void P2PTransportChannel::HandleBindingRequest(IcePort* port, const StunMessage& req,
                                               const rtc::SocketAddress& from) {
  auto reply = [&](const std::string& bytes) { port->SendTo(bytes.data(), bytes.size(), from); };
  const StunByteStringAttribute* user = req.GetByteString(STUN_ATTR_USERNAME);
  const StunUInt32Attribute* priority = req.GetUInt32(STUN_ATTR_PRIORITY);
  if (!user || !req.has_message_integrity() || !priority) {
    reply(BuildBindingError(req, STUN_ERROR_BAD_REQUEST, STUN_ERROR_REASON_BAD_REQUEST, {}, ""));
    ++dropped_packets_;
    return;
  }
  const std::string& name = user->string_view();
  std::string prefix = local_ice_.ufrag + ":";
  if (local_ice_.ufrag.empty() || name.compare(0, prefix.size(), prefix) != 0 ||
      !req.ValidateMessageIntegrity(local_ice_.pwd)) {
    reply(BuildBindingError(req, STUN_ERROR_UNAUTHORIZED, STUN_ERROR_REASON_UNAUTHORIZED, {}, ""));
    ++dropped_packets_;
    return;
  }
  std::vector<uint16_t> unknown = req.GetNonComprehendedAttributes();
  if (!unknown.empty()) {
    reply(BuildBindingError(req, STUN_ERROR_UNKNOWN_ATTRIBUTE,
                            STUN_ERROR_REASON_UNKNOWN_ATTRIBUTE, unknown, local_ice_.pwd));
    return;
  }
  // Role conflicts (RFC 8445 7.3.1.1).
  const StunUInt64Attribute* controlling = req.GetUInt64(STUN_ATTR_ICE_CONTROLLING);
  const StunUInt64Attribute* controlled = req.GetUInt64(STUN_ATTR_ICE_CONTROLLED);
  if (role_ == ICEROLE_CONTROLLING && controlling) {
    if (tiebreaker_ >= controlling->value()) {
      reply(BuildBindingError(req, STUN_ERROR_ROLE_CONFLICT, STUN_ERROR_REASON_ROLE_CONFLICT, {},
                              local_ice_.pwd));
      return;
    }
    SwitchRole(ICEROLE_CONTROLLED);
  } else if (role_ == ICEROLE_CONTROLLED && controlled) {
    if (tiebreaker_ < controlled->value()) {
      reply(BuildBindingError(req, STUN_ERROR_ROLE_CONFLICT, STUN_ERROR_REASON_ROLE_CONFLICT, {},
                              local_ice_.pwd));
      return;
    }
    SwitchRole(ICEROLE_CONTROLLING);
  }

  Connection* conn = FindConnection(port, from);
  if (!conn) {
    // A peer-reflexive candidate: the peer reached us from an address it
    // never signalled (RFC 8445 7.3.1.3).
    Candidate prflx;
    prflx.set_component(component_);
    prflx.set_protocol(port->protocol());
    // A TCP peer that reached our listener is the active side.
    if (port->protocol() == TCP_PROTOCOL_NAME) prflx.set_tcptype(TCPTYPE_ACTIVE_STR);
    prflx.set_address(from);
    prflx.set_priority(priority->value());
    prflx.set_type(PRFLX_PORT_TYPE);
    prflx.set_username(name.substr(prefix.size()));
    prflx.set_password(remote_ice_.pwd);
    prflx.set_foundation(std::to_string(rtc::CreateRandomId() & 0x7FFFFFFF));
    conn = CreateConnection(port, prflx);
  }
  reply(BuildBindingSuccess(req, from, local_ice_.pwd));
  int64_t now = rtc::TimeMillis();
  conn->OnBindingRequest(now, req.GetAttribute(STUN_ATTR_USE_CANDIDATE) != nullptr);
  // Triggered check: answer a check with one of ours at once.
  if (!conn->writable() && !remote_ice_.pwd.empty() && !conn->failed()) conn->Ping(now);
  SortAndSwitch("check received");
}

void P2PTransportChannel::SwitchRole(IceRole role) {
  RTC_LOG(LS_INFO) << transport_name_ << ": role conflict, now "
                   << (role == ICEROLE_CONTROLLING ? "controlling" : "controlled");
  SetIceRole(role);
  SignalRoleConflict(this);
}

void P2PTransportChannel::OnConnectionStateChange(Connection*) {
  // Selection and state are recomputed by the caller's path or the tick;
  // doing it here would re-enter while a connection is mid-update.
  ScheduleTick();
}

void P2PTransportChannel::OnConnectionNominated(Connection* c) {
  RTC_LOG(LS_INFO) << transport_name_ << ": nominated " << c->ToString();
  ScheduleTick();
}

void P2PTransportChannel::OnConnectionRoleConflict(Connection* c) {
  SwitchRole(role_ == ICEROLE_CONTROLLING ? ICEROLE_CONTROLLED : ICEROLE_CONTROLLING);
  c->ResetForRecheck();
  ScheduleTick();
}

void P2PTransportChannel::OnConnectionPingSent(Connection* c, const std::string& id,
                                               bool use_candidate, uint32_t nomination) {
  if (!first_pingable_sent_) {
    first_pingable_sent_ = true;
    RTC_LOG(LS_INFO) << ToString() << ": pinging starts with " << c->ToString();
    SignalFirstPingable(this, c);
  }
  SignalPingSent(this, c, id, use_candidate, nomination);
}

void P2PTransportChannel::OnConnectionReadPacket(Connection*, const char* data, size_t len,
                                                 int64_t packet_time_us) {
  if (data && len) SignalReadPacket(this, data, len, packet_time_us);
}

void P2PTransportChannel::ScheduleTick() {
  if (tick_scheduled_ || closed_) return;
  tick_scheduled_ = true;
  network_thread_->Post(RTC_FROM_HERE, this, MSG_TICK);
}

void P2PTransportChannel::OnMessage(rtc::Message* msg) {
  if (msg->message_id != MSG_TICK) return;
  tick_scheduled_ = false;
  Tick();
}

void P2PTransportChannel::Tick() {
  if (closed_) return;
  int64_t now = rtc::TimeMillis();
  for (auto& c : connections_) c->UpdateState(now);
  if (!remote_ice_.pwd.empty() && role_ != ICEROLE_UNKNOWN) {
    for (auto& c : connections_) {
      if (!c->failed() && now >= c->NextPingTime()) c->Ping(now);
    }
  }
  // Failed pairs that stay silent are removed.
  for (size_t i = 0; i < connections_.size();) {
    Connection* c = connections_[i].get();
    if (c->failed() && now - std::max(c->last_received(), int64_t{0}) >
                           config_.dead_connection_timeout) {
      if (selected_ == c) selected_ = nullptr;
      std::unique_ptr<Connection> dead = std::move(connections_[i]);
      connections_.erase(connections_.begin() + i);
      RTC_LOG(LS_INFO) << transport_name_ << ": removed " << dead->ToString() << ", "
                       << connections_.size() << " left";
      SignalConnectionDestroyed(this, dead.get(), connections_.size());
      // Its id is never reused, so the switch is seen in AnnounceSelection.
    } else {
      ++i;
    }
  }
  SortAndSwitch("tick");
  if (!closed_ && !connections_.empty()) {
    tick_scheduled_ = true;
    network_thread_->PostDelayed(RTC_FROM_HERE, config_.tick_interval, this, MSG_TICK);
  }
}

void P2PTransportChannel::SortAndSwitch(const std::string& reason) {
  if (closed_) return;
  Connection* best = nullptr;
  for (auto& c : connections_) {
    if (c->failed()) continue;
    if (!best || Better(c.get(), best, role_)) best = c.get();
  }
  if (best && !best->writable()) best = nullptr;
  if (selected_ && selected_->failed()) selected_ = nullptr;
  // Keep a working selection unless something strictly better appears.
  if (selected_ && best && selected_ != best && !Better(best, selected_, role_)) best = selected_;
  if (best && best != selected_) {
    selected_ = best;
    RTC_LOG(LS_INFO) << transport_name_ << ": selected " << selected_->ToString() << " ("
                     << reason << ")";
    if (role_ == ICEROLE_CONTROLLING) {
      for (auto& c : connections_) c->set_use_candidate_on_pings(c.get() == selected_);
      if (!selected_->nominated()) selected_->Ping(rtc::TimeMillis());
    }
    CandidatePairChangeEvent ev;
    ev.selected_candidate_pair.local = selected_->local_candidate();
    ev.selected_candidate_pair.remote = selected_->remote_candidate();
    ev.last_data_received_ms = selected_->last_received();
    ev.reason = reason;
    SignalCandidatePairChanged(this, ev);
  }
  AnnounceSelection();
  UpdateState();
}

void P2PTransportChannel::AnnounceSelection() {
  uint32_t id = selected_ ? selected_->id() : 0;
  if (id == announced_id_) return;
  std::string previous = std::move(announced_description_);
  announced_id_ = id;
  announced_description_ = selected_ ? selected_->ToString() : std::string();
  SignalSelectedConnectionSwitched(this, previous, selected_);
}

std::string P2PTransportChannel::ToString() const {
  const char* role = role_ == ICEROLE_CONTROLLING  ? "controlling"
                     : role_ == ICEROLE_CONTROLLED ? "controlled"
                                                   : "unknown";
  return "P2PTransportChannel[" + transport_name_ + "|" + std::to_string(component_) + "|" +
         role + "]";
}

void P2PTransportChannel::UpdateState() {
  if (closed_) return;
  using webrtc::IceTransportState;
  IceTransportState state;
  bool any_alive = false, any_checking = false;
  for (auto& c : connections_) {
    any_alive |= !c->failed();
    any_checking |= c->checking();
  }
  if (selected_ && selected_->writable() && selected_->receiving()) {
    state = selected_->nominated() && !any_checking ? IceTransportState::kCompleted
                                                    : IceTransportState::kConnected;
  } else if (selected_) {
    state = IceTransportState::kDisconnected;
  } else if (had_connection_ && !any_alive) {
    state = IceTransportState::kFailed;
  } else if (had_connection_) {
    state = IceTransportState::kChecking;
  } else {
    state = IceTransportState::kNew;
  }
  bool writable = selected_ && selected_->writable();
  bool receiving = selected_ && selected_->receiving();
  if (writable != writable_) {
    writable_ = writable;
    SignalWritableState(this);
  }
  if (receiving != receiving_) {
    receiving_ = receiving;
    SignalReceivingState(this);
  }
  // Completed is reached only through Connected, also when a stalled pair
  // comes back: observers that act on Connected see every recovery.
  if (state == IceTransportState::kCompleted && state_ != IceTransportState::kCompleted &&
      state_ != IceTransportState::kConnected) {
    SetState(IceTransportState::kConnected);
    if (closed_) return;
  }
  SetState(state);
}

void P2PTransportChannel::SetState(webrtc::IceTransportState state) {
  if (state == state_) return;
  RTC_LOG(LS_INFO) << transport_name_ << ": ICE state "
                   << webrtc::IceTransportStateToString(state_) << " -> "
                   << webrtc::IceTransportStateToString(state);
  state_ = state;
  SignalIceTransportStateChanged(this);
}

}  // namespace cricket
