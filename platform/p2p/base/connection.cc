#include "p2p/base/connection.h"

#include <algorithm>
#include <sstream>

#include "p2p/base/ice_port.h"
#include "rtc_base/logging.h"
#include "rtc_base/message_digest.h"
#include "system_wrappers/include/application_field_trial.h"

namespace cricket {

namespace {
constexpr uint32_t kPrflxTypePreference = 110;
// Pings kept for matching answers; older ones are forgotten.
constexpr size_t kMaxPendingPings = 64;
}  // namespace

std::atomic<uint32_t> Connection::next_id_{1};

Connection::Connection(Owner* owner, IcePort* port, const Candidate& remote, int64_t now)
    : owner_(owner),
      port_(port),
      remote_(remote),
      id_(next_id_++),
      created_(now),
      disable_warning_log_(webrtc::field_trial::WarningLogDisabledByTrial()) {}

Connection::~Connection() = default;

const Candidate& Connection::local_candidate() const { return port_->candidate(); }

void Connection::AdoptSignalledCandidate(const Candidate& signalled) {
  remote_.set_type(signalled.type());
  remote_.set_priority(signalled.priority());
  remote_.set_foundation(signalled.foundation());
}

uint64_t Connection::priority() const {
  uint64_t local = local_candidate().priority();
  uint64_t remote = remote_.priority();
  bool controlling = owner_->ice_role() == ICEROLE_CONTROLLING;
  uint64_t g = controlling ? local : remote;
  uint64_t d = controlling ? remote : local;
  return (std::min(g, d) << 32) + 2 * std::max(g, d) + (g > d ? 1 : 0);
}

int64_t Connection::NextPingTime() const {
  if (failed()) return INT64_MAX;
  const IceConfig& cfg = owner_->ice_config();
  int interval = cfg.weak_ping_interval;
  if (writable()) {
    interval = (rtt_ms_ >= 0 && pings_.empty()) ? cfg.stable_ping_interval
                                                : cfg.strong_ping_interval;
    // A pair being nominated is confirmed quickly.
    if (use_candidate_ && !nominated_) interval = cfg.weak_ping_interval;
  }
  return last_ping_sent_ + interval;
}

void Connection::Ping(int64_t now) {
  const IceParameters& local = owner_->local_ice_parameters();
  const IceParameters& remote = owner_->remote_ice_parameters();
  StunMessage req(STUN_BINDING_REQUEST);
  req.AddAttribute(std::make_unique<StunByteStringAttribute>(STUN_ATTR_USERNAME,
                                                             remote.ufrag + ":" + local.ufrag));
  uint32_t prflx_priority = Candidate::ComputePriority(
      kPrflxTypePreference, (local_candidate().priority() >> 8) & 0xFFFF,
      local_candidate().component());
  req.AddAttribute(std::make_unique<StunUInt32Attribute>(STUN_ATTR_PRIORITY, prflx_priority));
  bool controlling = owner_->ice_role() == ICEROLE_CONTROLLING;
  req.AddAttribute(std::make_unique<StunUInt64Attribute>(
      controlling ? STUN_ATTR_ICE_CONTROLLING : STUN_ATTR_ICE_CONTROLLED,
      owner_->ice_tiebreaker()));
  bool use_candidate = controlling && use_candidate_;
  if (use_candidate) {
    req.AddAttribute(std::make_unique<StunFlagAttribute>(STUN_ATTR_USE_CANDIDATE));
  }
  req.AddMessageIntegrity(remote.pwd);
  req.AddFingerprint();
  std::string bytes;
  req.Write(&bytes);
  if (pings_.empty()) first_unanswered_ = now;
  pings_.push_back({req.transaction_id(), now, use_candidate});
  if (pings_.size() > kMaxPendingPings) pings_.pop_front();
  last_ping_sent_ = now;
  ++num_pings_sent_;
  port_->SendTo(bytes.data(), bytes.size(), remote_.address());
  // No renomination: a check nominates through USE-CANDIDATE alone.
  const uint32_t nomination = 0;
  RTC_LOG_V((writable() || disable_warning_log_) ? rtc::LS_VERBOSE : rtc::LS_INFO)
      << ToString() << ": Sent STUN ping, id=" << rtc::HexEncode(req.transaction_id())
      << ", use_candidate=" << use_candidate << ", nomination=" << nomination;
  owner_->OnConnectionPingSent(this, req.transaction_id(), use_candidate, nomination);
}

void Connection::OnBindingRequest(int64_t now, bool use_candidate) {
  last_received_ = now;
  SetReceiving(true);
  if (use_candidate && owner_->ice_role() == ICEROLE_CONTROLLED) {
    // Told on every such check: the owner follows the peer's latest.
    nominated_ = true;
    owner_->OnConnectionNominated(this);
  }
}

bool Connection::OnBindingResponse(const StunMessage& response, int64_t now) {
  auto it = std::find_if(pings_.begin(), pings_.end(), [&](const SentPing& p) {
    return p.id == response.transaction_id();
  });
  if (it == pings_.end()) return false;
  SentPing ping = *it;
  if (response.IsErrorResponse()) {
    pings_.erase(it);
    if (response.GetErrorCodeValue() == STUN_ERROR_ROLE_CONFLICT) {
      owner_->OnConnectionRoleConflict(this);
    } else {
      RTC_LOG(LS_WARNING) << ToString() << ": check answered with error "
                          << response.GetErrorCodeValue();
    }
    return true;
  }
  // Everything sent up to this ping is answered as far as liveness goes.
  pings_.erase(pings_.begin(), it + 1);
  rtt_ms_ = static_cast<int>(now - ping.sent_at);
  last_response_ = now;
  last_received_ = now;
  first_unanswered_ = pings_.empty() ? 0 : pings_.front().sent_at;
  SetReceiving(true);
  SetWriteState(STATE_WRITABLE);
  if (ping.use_candidate && !nominated_) {
    nominated_ = true;
    owner_->OnConnectionNominated(this);
  }
  return true;
}

void Connection::OnPacket(const char* data, size_t len, int64_t now, int64_t packet_time_us) {
  last_received_ = now;
  SetReceiving(true);
  if (data && len) {
    bytes_received_ += len;
    ++packets_received_;
  }
  owner_->OnConnectionReadPacket(this, data, len, packet_time_us);
}

void Connection::UpdateState(int64_t now) {
  const IceConfig& cfg = owner_->ice_config();
  if (receiving_ && now - last_received_ > cfg.receiving_timeout) SetReceiving(false);
  if (failed()) return;
  size_t unanswered = pings_.size();
  int64_t since_response = last_response_ ? now - last_response_ : now - created_;
  switch (write_state_) {
    case STATE_WRITE_INIT:
      if (now - created_ > cfg.connect_timeout && num_pings_sent_ > 0) {
        SetWriteState(STATE_WRITE_TIMEOUT);
      }
      break;
    case STATE_WRITABLE:
      if (unanswered >= static_cast<size_t>(cfg.unwritable_after_failures) &&
          now - first_unanswered_ > cfg.unwritable_timeout) {
        SetWriteState(STATE_WRITE_UNRELIABLE);
      }
      break;
    case STATE_WRITE_UNRELIABLE:
      if (since_response > cfg.write_timeout) SetWriteState(STATE_WRITE_TIMEOUT);
      break;
    case STATE_WRITE_TIMEOUT:
      break;
  }
}

void Connection::ResetForRecheck() {
  pings_.clear();
  last_ping_sent_ = 0;
}

int Connection::Send(const void* data, size_t len) {
  int sent = port_->SendTo(data, len, remote_.address());
  if (sent > 0) {
    bytes_sent_ += static_cast<uint64_t>(sent);
    ++packets_sent_;
  }
  return sent;
}

void Connection::SetWriteState(WriteState s) {
  if (write_state_ == s) return;
  RTC_LOG(LS_INFO) << ToString() << ": write state " << write_state_ << " -> " << s;
  write_state_ = s;
  owner_->OnConnectionStateChange(this);
}

void Connection::SetReceiving(bool r) {
  if (receiving_ == r) return;
  receiving_ = r;
  owner_->OnConnectionStateChange(this);
}

std::string Connection::ToString() const {
  std::ostringstream os;
  os << "Conn[" << id_ << ":" << local_candidate().address().ToString() << "->"
     << remote_.address().ToString() << "|" << remote_.type() << "|"
     << (receiving_ ? "R" : "-") << (writable() ? "W" : (failed() ? "x" : "-"))
     << (nominated_ ? "N" : "-") << "|" << rtt_ms_ << "]";
  return os.str();
}

}  // namespace cricket
