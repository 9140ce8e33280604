#include "p2p/base/dtls_transport.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/srtp.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include "p2p/base/packet_demux.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace webrtc {

const char* DtlsTransportStateToString(DtlsTransportState state) {
  switch (state) {
    case DtlsTransportState::kNew:
      return "new";
    case DtlsTransportState::kConnecting:
      return "connecting";
    case DtlsTransportState::kConnected:
      return "connected";
    case DtlsTransportState::kClosed:
      return "closed";
    case DtlsTransportState::kFailed:
      return "failed";
  }
  return "";
}

}  // namespace webrtc

namespace cricket {

const char* DtlsEventToString(DtlsEvent event) {
  switch (event) {
    case DtlsEvent::kRemoteFingerprintRejected:
      return "remote fingerprint rejected";
    case DtlsEvent::kCertificateNotSet:
      return "certificate not set";
    case DtlsEvent::kSrtpCiphersNotSet:
      return "SRTP ciphers not set";
    case DtlsEvent::kSetupFailed:
      return "setup failed";
    case DtlsEvent::kClosedByPeer:
      return "closed by the peer";
    case DtlsEvent::kReadError:
      return "read error";
    case DtlsEvent::kTransportError:
      return "transport error";
  }
  return "";
}

namespace {

constexpr uint32_t MSG_DTLS_TIMEOUT = 1;
constexpr size_t kDtlsMtu = 1200;
constexpr size_t kMaxPending = 64;
constexpr size_t kMaxRead = 65536;
// Each call agrees its key on the network thread while its first packets
// wait: X25519 costs a fraction of the NIST curves; P-256 stays in the list
// for peers without it and because ECDSA certificates on P-256 need it
// there. The system's TLS defaults may put slower curves first.
constexpr char kDtlsGroups[] = "X25519:P-256:P-384";
const char kSrtpProfiles[] = "SRTP_AEAD_AES_128_GCM:SRTP_AES128_CM_SHA1_80";

// The peer is trusted by its SDP fingerprint, checked after the handshake;
// the chain itself proves nothing for a self-signed certificate.
int AcceptAnyCertificate(int, X509_STORE_CTX*) { return 1; }

// The test filter: the flag keeps the lock off the path of every record
// when no test installed one.
std::atomic<bool> g_dtls_filter_set{false};
std::mutex g_dtls_filter_mu;
std::shared_ptr<DtlsTransport::IncomingDtlsFilter> g_dtls_filter;

std::mutex g_srtp_profiles_mu;
std::string g_srtp_profiles_for_testing;

std::string SrtpProfiles() {
  std::lock_guard<std::mutex> lock(g_srtp_profiles_mu);
  return g_srtp_profiles_for_testing.empty() ? kSrtpProfiles : g_srtp_profiles_for_testing;
}

}  // namespace

DtlsTransport::DtlsTransport(P2PTransportChannel* ice,
                             std::shared_ptr<rtc::SSLIdentity> identity, int media_type)
    : ice_(ice), identity_(std::move(identity)), media_type_(media_type) {
  ice_->SignalWritableState.connect(this, &DtlsTransport::OnIceWritable);
  ice_->SignalReadPacket.connect(this, &DtlsTransport::OnIceReadPacket);
}

DtlsTransport::~DtlsTransport() {
  ClearMessages();
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(ctx_);
}

void DtlsTransport::SetIncomingDtlsFilterForTesting(IncomingDtlsFilter drop) {
  std::lock_guard<std::mutex> lock(g_dtls_filter_mu);
  g_dtls_filter = drop ? std::make_shared<IncomingDtlsFilter>(std::move(drop)) : nullptr;
  g_dtls_filter_set.store(g_dtls_filter != nullptr);
}

void DtlsTransport::SetSrtpProfilesForTesting(const std::string& profiles) {
  std::lock_guard<std::mutex> lock(g_srtp_profiles_mu);
  g_srtp_profiles_for_testing = profiles;
}

bool DtlsTransport::DroppedByTestFilter() const {
  if (!g_dtls_filter_set.load()) return false;
  std::shared_ptr<IncomingDtlsFilter> filter;
  {
    std::lock_guard<std::mutex> lock(g_dtls_filter_mu);
    filter = g_dtls_filter;
  }
  // Called outside the lock: the filter may look at this transport's ICE.
  return filter && (*filter)(*this);
}

bool DtlsTransport::SetDtlsRole(rtc::SSLRole role) {
  if (ssl_) return role_set_ && role == role_;
  role_ = role;
  role_set_ = true;
  ERR_clear_error();
  DtlsEvent failure = DtlsEvent::kSetupFailed;
  if (!SetupDtls(&failure)) {
    int error = static_cast<int>(ERR_get_error());
    SignalDtlsEvent(this, failure, error);
    Fail(error);
    return false;
  }
  MaybeStartDtls();
  ReplayEarlyDatagrams();
  return true;
}

void DtlsTransport::ReplayEarlyDatagrams() {
  std::vector<std::string> early = std::move(early_);
  early_.clear();
  if (early.empty()) return;
  if (role_ != rtc::SSL_SERVER) {
    // A client expects no first flight from its peer.
    dropped_packets_ += early.size();
    return;
  }
  RTC_LOG(LS_INFO) << "DTLS: answering " << early.size()
                   << " datagrams that came before our role was set";
  for (const std::string& d : early) {
    if (state_ == webrtc::DtlsTransportState::kFailed) break;
    HandleDtlsDatagram(d.data(), d.size(), -1);
  }
}

bool DtlsTransport::GetDtlsRole(rtc::SSLRole* role) const {
  if (!role_set_) return false;
  *role = role_;
  return true;
}

bool DtlsTransport::SetRemoteFingerprint(const std::string& algorithm, const uint8_t* digest,
                                         size_t len) {
  size_t want = rtc::FingerprintDigestLength(algorithm);
  if (want == 0 || len != want || !digest) {
    RTC_LOG(LS_ERROR) << "DTLS: unusable remote fingerprint (" << algorithm << ", " << len
                      << " bytes)";
    SignalDtlsEvent(this, DtlsEvent::kRemoteFingerprintRejected, static_cast<int>(len));
    return false;
  }
  std::string alg = algorithm;
  for (char& c : alg) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  remote_fingerprint_ = std::make_unique<rtc::SSLFingerprint>(
      alg, std::string(reinterpret_cast<const char*>(digest), len));
  // The handshake may have finished first; decide now.
  if (handshake_done_ && state_ == webrtc::DtlsTransportState::kConnecting) {
    if (VerifyPeer()) {
      SetState(webrtc::DtlsTransportState::kConnected);
      DeliverHeld();
    } else {
      Fail(0);
    }
  }
  return true;
}

bool DtlsTransport::SetupDtls(DtlsEvent* failure) {
  // Without our certificate the fingerprint in our SDP proves nothing.
  *failure = DtlsEvent::kCertificateNotSet;
  if (!identity_) return false;
  *failure = DtlsEvent::kSetupFailed;
  ctx_ = SSL_CTX_new(DTLS_method());
  if (!ctx_) return false;
  SSL_CTX_set_min_proto_version(ctx_, DTLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx_, DTLS1_2_VERSION);
  *failure = DtlsEvent::kCertificateNotSet;
  if (SSL_CTX_use_certificate(ctx_, identity_->certificate()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx_, identity_->key()) != 1) {
    return false;
  }
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                     AcceptAnyCertificate);
  *failure = DtlsEvent::kSrtpCiphersNotSet;
  if (SSL_CTX_set_tlsext_use_srtp(ctx_, SrtpProfiles().c_str()) != 0) return false;
  *failure = DtlsEvent::kSetupFailed;
  if (SSL_CTX_set1_groups_list(ctx_, kDtlsGroups) != 1) return false;
  // As the server, our order picks the group, not the client's.
  SSL_CTX_set_options(ctx_, SSL_OP_CIPHER_SERVER_PREFERENCE);
  ssl_ = SSL_new(ctx_);
  if (!ssl_) return false;
  rbio_ = BIO_new(BIO_s_mem());
  wbio_ = BIO_new(BIO_s_mem());
  if (!rbio_ || !wbio_) {
    BIO_free(rbio_);
    BIO_free(wbio_);
    rbio_ = wbio_ = nullptr;
    return false;
  }
  BIO_set_mem_eof_return(rbio_, -1);
  BIO_set_mem_eof_return(wbio_, -1);
  SSL_set_bio(ssl_, rbio_, wbio_);
  // OpenSSL asks us for every retransmission interval; our own timer on
  // rtc::TimeMillis decides when a flight is resent.
  SSL_set_app_data(ssl_, this);
  DTLS_set_timer_cb(ssl_, &DtlsTransport::OnOpenSslTimer);
  SSL_set_options(ssl_, SSL_OP_NO_QUERY_MTU);
  SSL_set_mtu(ssl_, kDtlsMtu);
  DTLS_set_link_mtu(ssl_, kDtlsMtu);
  if (role_ == rtc::SSL_CLIENT) {
    SSL_set_connect_state(ssl_);
  } else {
    SSL_set_accept_state(ssl_);
  }
  return true;
}

void DtlsTransport::MaybeStartDtls() {
  if (!ssl_ || handshake_started_ || !ice_->writable()) return;
  if (state_ == webrtc::DtlsTransportState::kFailed ||
      state_ == webrtc::DtlsTransportState::kClosed) {
    return;
  }
  handshake_started_ = true;
  SetState(webrtc::DtlsTransportState::kConnecting);
  RTC_LOG(LS_INFO) << "DTLS: starting as " << (role_ == rtc::SSL_CLIENT ? "client" : "server");
  if (role_ == rtc::SSL_CLIENT) ContinueHandshake();
}

void DtlsTransport::ContinueHandshake() {
  ERR_clear_error();
  int r = SSL_do_handshake(ssl_);
  FlushOutgoing();
  if (r == 1) {
    handshake_done_ = true;
    UpdateRetransmitTimer();
    if (!remote_fingerprint_) {
      RTC_LOG(LS_INFO) << "DTLS: handshake done, waiting for the remote fingerprint";
      // Data that came right behind the last flight is held.
      ReadApplicationData(-1);
      return;
    }
    if (!VerifyPeer()) {
      Fail(0);
      return;
    }
    SetState(webrtc::DtlsTransportState::kConnected);
    ReadApplicationData(-1);
    return;
  }
  int err = SSL_get_error(ssl_, r);
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
    UpdateRetransmitTimer();
    return;
  }
  RTC_LOG(LS_ERROR) << "DTLS: handshake error " << err << " ("
                    << ERR_reason_error_string(ERR_peek_last_error()) << ")";
  Fail(err);
}

bool DtlsTransport::VerifyPeer() {
  X509* peer = SSL_get0_peer_certificate(ssl_);
  if (!peer || !remote_fingerprint_) return false;
  auto actual = rtc::FingerprintOfCertificate(peer, remote_fingerprint_->algorithm);
  if (!actual || actual->digest != remote_fingerprint_->digest) {
    RTC_LOG(LS_ERROR) << "DTLS: the peer certificate does not match its fingerprint";
    return false;
  }
  return true;
}

std::string DtlsTransport::KeyExchangeGroup() const {
  if (!ssl_ || !handshake_done_) return std::string();
  const char* name = SSL_group_to_name(ssl_, SSL_get_negotiated_group(ssl_));
  return name ? name : std::string();
}

std::unique_ptr<rtc::SSLFingerprint> DtlsTransport::GetPeerFingerprint() const {
  if (!ssl_) return nullptr;
  return rtc::FingerprintOfCertificate(SSL_get0_peer_certificate(ssl_), "sha-256");
}

void DtlsTransport::ReadApplicationData(int64_t time_us) {
  if (!read_buffer_) read_buffer_.reset(new char[kMaxRead]);
  for (int i = 0; i < 64; ++i) {
    ERR_clear_error();
    int n = SSL_read(ssl_, read_buffer_.get(), static_cast<int>(kMaxRead));
    if (n > 0) {
      Deliver(read_buffer_.get(), static_cast<size_t>(n), time_us);
      continue;
    }
    int err = SSL_get_error(ssl_, n);
    if (err == SSL_ERROR_ZERO_RETURN) {
      RTC_LOG(LS_INFO) << "DTLS: closed by the peer";
      SignalDtlsEvent(this, DtlsEvent::kClosedByPeer, 0);
      SetState(webrtc::DtlsTransportState::kClosed);
    } else if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
      RTC_LOG(LS_ERROR) << "DTLS: read error " << err;
      SignalDtlsEvent(this, DtlsEvent::kReadError, err);
      Fail(err);
    }
    break;
  }
  FlushOutgoing();
}

void DtlsTransport::Deliver(const char* data, size_t len, int64_t time_us) {
  if (state_ == webrtc::DtlsTransportState::kConnected) {
    SignalReadPacket(this, data, len, time_us);
    return;
  }
  if (state_ != webrtc::DtlsTransportState::kConnecting) {
    ++dropped_packets_;
    return;
  }
  // The peer is not verified yet: nothing of it goes up before it is. What
  // exceeds the bound is lost, as on a congested path.
  if (held_.size() >= kMaxHeldPackets || held_bytes_ + len > kMaxHeldBytes) {
    ++dropped_packets_;
    return;
  }
  held_.emplace_back(std::string(data, len), time_us);
  held_bytes_ += len;
}

void DtlsTransport::DeliverHeld() {
  std::deque<std::pair<std::string, int64_t>> held = std::move(held_);
  held_.clear();
  held_bytes_ = 0;
  for (const auto& packet : held) {
    if (state_ != webrtc::DtlsTransportState::kConnected) {
      ++dropped_packets_;
      continue;
    }
    SignalReadPacket(this, packet.first.data(), packet.first.size(), packet.second);
  }
}

void DtlsTransport::HandleDtlsDatagram(const char* data, size_t len, int64_t time_us) {
  BIO_write(rbio_, data, static_cast<int>(len));
  if (!handshake_done_) {
    if (!handshake_started_) {
      // The peer started first: the path works, whatever ICE says yet.
      handshake_started_ = true;
      SetState(webrtc::DtlsTransportState::kConnecting);
    }
    ContinueHandshake();
  } else {
    ReadApplicationData(time_us);
  }
}

void DtlsTransport::OnIceReadPacket(P2PTransportChannel*, const char* data, size_t len,
                                    int64_t time_us) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  switch (ClassifyPacket(bytes, len)) {
    case PacketKind::kDtls:
      if (state_ == webrtc::DtlsTransportState::kFailed ||
          state_ == webrtc::DtlsTransportState::kClosed || DroppedByTestFilter()) {
        ++dropped_packets_;
        return;
      }
      if (!ssl_) {
        // The peer's first flight before our role is set (its answer reached
        // it first): kept and answered when we start, not left to its
        // retransmission.
        if (early_.size() < kMaxEarlyDatagrams) {
          early_.emplace_back(data, len);
        } else {
          ++dropped_packets_;
        }
        return;
      }
      HandleDtlsDatagram(data, len, time_us);
      return;
    case PacketKind::kRtp:
      if (!writable()) {
        ++dropped_packets_;
        return;
      }
      SignalRtpPacketReceived(this, data, len, time_us);
      return;
    default:
      ++dropped_packets_;
      return;
  }
}

void DtlsTransport::OnIceWritable(P2PTransportChannel*) {
  if (!ice_->writable()) return;
  SendPending();
  MaybeStartDtls();
}

void DtlsTransport::FlushOutgoing() {
  if (!wbio_) return;
  std::string out;
  char buf[4096];
  int n;
  while ((n = BIO_read(wbio_, buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
  if (out.empty()) return;
  std::vector<std::string> datagrams;
  if (!PackDtlsRecords(out, kDtlsMtu, &datagrams)) datagrams.assign(1, out);
  for (const std::string& d : datagrams) SendDatagram(d);
  SendPending();
  if (!handshake_done_) last_flight_ = std::move(datagrams);
}

void DtlsTransport::SendDatagram(const std::string& d) {
  if (ice_->writable() && pending_.empty()) {
    ice_->SendPacket(d.data(), d.size());
  } else if (pending_.size() < kMaxPending) {
    pending_.push_back(d);
  }
}

void DtlsTransport::SendPending() {
  if (!ice_->writable()) return;
  for (const std::string& d : pending_) ice_->SendPacket(d.data(), d.size());
  pending_.clear();
}

unsigned int DtlsTransport::OnOpenSslTimer(SSL* ssl, unsigned int previous_us) {
  auto* self = static_cast<DtlsTransport*>(SSL_get_app_data(ssl));
  // OpenSSL counts only the resends it made itself; ours on the fake clock
  // doubled the interval too, so the larger of the two is the current one.
  int current_ms = static_cast<int>(previous_us / 1000);
  if (self && previous_us != 0) current_ms = std::max(current_ms, self->timer_ms_);
  int next_ms = previous_us == 0 ? kInitialRetransmitMs
                                 : std::min(current_ms * 2, kMaxRetransmitMs);
  if (self) {
    self->timer_ms_ = next_ms;
    self->timer_restarted_ = true;
    // A fresh timer belongs to a new flight.
    if (previous_us == 0) self->retransmits_ = 0;
  }
  return static_cast<unsigned int>(next_ms) * 1000u;
}

void DtlsTransport::UpdateRetransmitTimer() {
  timeval tv;
  if (handshake_done_ || !ssl_ || !DTLSv1_get_timeout(ssl_, &tv)) {
    // No flight waits for an answer.
    ClearMessages();
    retransmit_scheduled_ = false;
    timer_restarted_ = false;
    return;
  }
  if (timer_restarted_ || !retransmit_scheduled_) {
    timer_restarted_ = false;
    ScheduleRetransmit(timer_ms_);
  }
}

void DtlsTransport::ScheduleRetransmit(int delay_ms) {
  ClearMessages();
  retransmit_scheduled_ = true;
  rtc::Thread::Current()->PostDelayed(RTC_FROM_HERE, std::max(delay_ms, 1), this,
                                      MSG_DTLS_TIMEOUT);
}

void DtlsTransport::OnMessage(rtc::Message* msg) {
  if (msg->message_id == MSG_DTLS_TIMEOUT) OnRetransmitTimeout();
}

void DtlsTransport::OnRetransmitTimeout() {
  retransmit_scheduled_ = false;
  if (!ssl_ || handshake_done_ || state_ != webrtc::DtlsTransportState::kConnecting) return;
  timeval tv;
  if (!DTLSv1_get_timeout(ssl_, &tv)) return;  // nothing in flight
  if (++retransmits_ > kMaxRetransmits) {
    RTC_LOG(LS_ERROR) << "DTLS: no answer after " << kMaxRetransmits << " retransmissions";
    Fail(kDtlsErrorTimeout);
    return;
  }
  if (tv.tv_sec == 0 && tv.tv_usec == 0) {
    // OpenSSL agrees the flight is due: it resends it with fresh record
    // numbers and restarts its timer through OnOpenSslTimer.
    ERR_clear_error();
    if (DTLSv1_handle_timeout(ssl_) < 0) {
      RTC_LOG(LS_ERROR) << "DTLS: retransmission failed";
      Fail(kDtlsErrorTimeout);
      return;
    }
    FlushOutgoing();
    timer_restarted_ = true;
    UpdateRetransmitTimer();
    return;
  }
  // Our clock is ahead of the wall clock OpenSSL reads (a fake clock): the
  // flight goes again as it was sent. A peer that lost it takes it; one that
  // had it drops the copy and its own timer resends its answer.
  RTC_LOG(LS_INFO) << "DTLS: resending the last flight (" << last_flight_.size()
                   << " datagrams)";
  for (const std::string& d : last_flight_) SendDatagram(d);
  timer_ms_ = std::min(timer_ms_ * 2, kMaxRetransmitMs);
  ScheduleRetransmit(timer_ms_);
}

int DtlsTransport::SendPacket(const char* data, size_t len) {
  if (!writable()) return -1;
  ERR_clear_error();
  int n = SSL_write(ssl_, data, static_cast<int>(len));
  if (n <= 0) {
    int err = SSL_get_error(ssl_, n);
    if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) {
      RTC_LOG(LS_ERROR) << "DTLS: write error " << err << " ("
                        << ERR_reason_error_string(ERR_peek_last_error()) << ")";
      SignalDtlsEvent(this, DtlsEvent::kTransportError, err);
    }
  }
  FlushOutgoing();
  return n > 0 ? n : -1;
}

int DtlsTransport::SendRtpPacket(const char* data, size_t len) {
  if (!writable()) return -1;
  return ice_->SendPacket(data, len);
}

bool DtlsTransport::GetSrtpCryptoSuite(int* profile) const {
  if (!writable()) return false;
  const SRTP_PROTECTION_PROFILE* p = SSL_get_selected_srtp_profile(ssl_);
  if (!p) return false;
  *profile = static_cast<int>(p->id);
  return true;
}

bool DtlsTransport::ExportKeyingMaterial(const std::string& label, const uint8_t* context,
                                         size_t context_len, bool use_context, uint8_t* out,
                                         size_t out_len) const {
  if (!writable()) return false;
  return SSL_export_keying_material(ssl_, out, out_len, label.data(), label.size(), context,
                                    context_len, use_context ? 1 : 0) == 1;
}

void DtlsTransport::Close() {
  if (state_ == webrtc::DtlsTransportState::kClosed) return;
  if (ssl_ && handshake_done_ && state_ == webrtc::DtlsTransportState::kConnected) {
    ERR_clear_error();
    SSL_shutdown(ssl_);
    FlushOutgoing();
  }
  DropHeld();
  ClearMessages();
  retransmit_scheduled_ = false;
  SetState(webrtc::DtlsTransportState::kClosed);
}

void DtlsTransport::DropHeld() {
  dropped_packets_ += held_.size() + early_.size();
  held_.clear();
  held_bytes_ = 0;
  early_.clear();
}

void DtlsTransport::Fail(int error) {
  DropHeld();
  ClearMessages();
  retransmit_scheduled_ = false;
  SignalDtlsHandshakeError(this, error);
  SetState(webrtc::DtlsTransportState::kFailed);
}

void DtlsTransport::SetState(webrtc::DtlsTransportState state) {
  if (state_ == state) return;
  bool was_writable = writable();
  RTC_LOG(LS_INFO) << "DTLS: state " << webrtc::DtlsTransportStateToString(state_) << " -> "
                   << webrtc::DtlsTransportStateToString(state);
  webrtc::DtlsTransportState old = state_;
  state_ = state;
  SignalDtlsState(this, old, state);
  if (was_writable != writable()) SignalWritableState(this);
}

std::string DtlsTransport::ToString() const {
  std::string out = "DtlsTransport[" + ice_->ToString() + "|";
  out += !role_set_ ? "-" : role_ == rtc::SSL_CLIENT ? "client" : "server";
  out += "|";
  out += webrtc::DtlsTransportStateToString(state_);
  out += "]";
  return out;
}

}  // namespace cricket
