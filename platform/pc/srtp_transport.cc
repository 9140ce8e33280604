#include "pc/srtp_transport.h"

#include <openssl/crypto.h>

#include "modules/rtp_rtcp/source/srtp_key_material.h"
#include "rtc_base/logging.h"
#include "rtc_base/time_utils.h"
#include "system_wrappers/include/application_field_trial.h"

namespace webrtc {

namespace {

constexpr char kDtlsSrtpExporterLabel[] = "EXTRACTOR-dtls_srtp";
constexpr size_t kMinRtpSize = 12;
constexpr size_t kMinRtcpSize = 8;

// RFC 5761 4: RTCP packet types 192..223 take the byte RTP uses for marker
// and payload type, where they cannot clash with dynamic payload types.
bool IsRtcp(const uint8_t* data, size_t size) {
  return size >= 2 && data[1] >= 192 && data[1] <= 223;
}

}  // namespace

SrtpTransport::Options SrtpTransport::OptionsFromFieldTrials() {
  Options o;
  // Only the application's own trials may weaken protection; a text built
  // from the service's settings cannot.
  o.protect_disabled = field_trial::SrtpProtectDisabledByTrial();
  o.warning_log_disabled = field_trial::WarningLogDisabledByTrial();
  return o;
}

SrtpTransport::SrtpTransport(rtc::Thread* network_thread, const Options& options)
    : network_thread_(network_thread),
      options_(options),
      session_(std::make_unique<SrtpSession>()) {
  session_->set_quiet_rtp_unprotect_failures(options_.warning_log_disabled);
  if (options_.protect_disabled) {
    RTC_LOG(LS_WARNING) << "SRTP protection is disabled by field trial: media goes out and is "
                           "accepted unencrypted and unauthenticated";
  }
}

SrtpTransport::~SrtpTransport() {
  // Going away is no news to tell.
  ready_callback_ = nullptr;
  rtp_sink_ = nullptr;
  rtcp_sink_ = nullptr;
  SetDtlsTransport(nullptr);
}

void SrtpTransport::SetDtlsTransport(cricket::DtlsTransport* dtls) {
  if (dtls == dtls_) return;
  if (dtls_) {
    dtls_->SignalDtlsState.disconnect(this);
    dtls_->SignalRtpPacketReceived.disconnect(this);
  }
  ResetKeys();
  dtls_ = dtls;
  if (dtls_) {
    dtls_->SignalDtlsState.connect(this, &SrtpTransport::OnDtlsState);
    dtls_->SignalRtpPacketReceived.connect(this, &SrtpTransport::OnRtpPacketFromDtls);
    MaybeSetupKeys();
  }
  UpdateReadyToSend();
}

void SrtpTransport::SetReadyToSendCallback(std::function<void(bool)> callback) {
  ready_callback_ = std::move(callback);
  if (ready_callback_ && ready_) ready_callback_(true);
}

bool SrtpTransport::IsReadyToSend() const {
  if (!dtls_ || !dtls_->writable()) return false;
  return options_.protect_disabled || session_->IsActive();
}

void SrtpTransport::OnDtlsState(cricket::DtlsTransport*, DtlsTransportState,
                                DtlsTransportState state) {
  if (state == DtlsTransportState::kConnected) {
    MaybeSetupKeys();
  } else if (state == DtlsTransportState::kClosed || state == DtlsTransportState::kFailed) {
    ResetKeys();
  }
  UpdateReadyToSend();
}

void SrtpTransport::ResetKeys() {
  // A fresh session has no keys: both directions refuse until rekeyed.
  // What the old one refused stays counted.
  if (session_) {
    const SrtpSession::ReceiveStats& r = session_->receive_stats();
    retired_.auth_failures += r.auth_failures;
    retired_.replays += r.replays;
    retired_.too_short += r.too_short;
    retired_.other_failures += r.other_failures;
  }
  session_ = std::make_unique<SrtpSession>();
  session_->set_quiet_rtp_unprotect_failures(options_.warning_log_disabled);
  suite_.reset();
}

void SrtpTransport::MaybeSetupKeys() {
  if (!dtls_ || !dtls_->writable() || session_->IsActive()) return;
  int profile = 0;
  if (!dtls_->GetSrtpCryptoSuite(&profile)) {
    RTC_LOG(LS_ERROR) << "DTLS connected without an SRTP profile; media cannot be keyed";
    return;
  }
  std::optional<SrtpCryptoSuite> suite = SrtpCryptoSuiteFromId(static_cast<uint16_t>(profile));
  if (!suite) {
    RTC_LOG(LS_ERROR) << "Unsupported SRTP profile " << profile;
    return;
  }
  rtc::SSLRole role;
  if (!dtls_->GetDtlsRole(&role)) {
    RTC_LOG(LS_ERROR) << "DTLS connected without a role; media cannot be keyed";
    return;
  }
  std::vector<uint8_t> material(2 * SrtpKeyAndSaltLength(*suite));
  bool ok = dtls_->ExportKeyingMaterial(kDtlsSrtpExporterLabel, nullptr, 0, false,
                                        material.data(), material.size());
  std::vector<uint8_t> send_key, receive_key;
  ok = ok && SplitDtlsSrtpKeyMaterial(*suite, material.data(), material.size(),
                                      role == rtc::SSL_CLIENT, &send_key, &receive_key);
  ok = ok && session_->SetSend(*suite, send_key) && session_->SetReceive(*suite, receive_key);
  // Key bytes do not outlive their use.
  OPENSSL_cleanse(material.data(), material.size());
  if (!send_key.empty()) OPENSSL_cleanse(send_key.data(), send_key.size());
  if (!receive_key.empty()) OPENSSL_cleanse(receive_key.data(), receive_key.size());
  if (!ok) {
    RTC_LOG(LS_ERROR) << "Keying SRTP from the DTLS export failed";
    ResetKeys();
    return;
  }
  suite_ = suite;
  RTC_LOG(LS_INFO) << "SRTP keyed with " << SrtpCryptoSuiteName(*suite);
}

void SrtpTransport::UpdateReadyToSend() {
  bool ready = IsReadyToSend();
  if (ready == ready_) return;
  ready_ = ready;
  if (ready_callback_) ready_callback_(ready);
}

bool SrtpTransport::SendRtpPacket(const rtc::CopyOnWriteBuffer& packet) {
  return Send(packet, false);
}

bool SrtpTransport::SendRtcpPacket(const rtc::CopyOnWriteBuffer& packet) {
  return Send(packet, true);
}

bool SrtpTransport::Send(const rtc::CopyOnWriteBuffer& packet, bool rtcp) {
  if (!IsReadyToSend() || packet.size() < (rtcp ? kMinRtcpSize : kMinRtpSize)) {
    ++stats_.send_dropped;
    return false;
  }
  std::vector<uint8_t> bytes(packet.cdata(), packet.cdata() + packet.size());
  if (!options_.protect_disabled) {
    bool ok = rtcp ? session_->ProtectRtcp(&bytes) : session_->ProtectRtp(&bytes);
    if (!ok) {
      ++stats_.send_dropped;
      return false;
    }
  }
  if (rtcp) {
    ++stats_.rtcp_sent;
  } else {
    ++stats_.rtp_sent;
  }
  if (link_) {
    link_->Send(/*outgoing=*/true, std::move(bytes), [this](std::vector<uint8_t> p, int64_t) {
      SendToDtls(p.data(), p.size());
    });
    return true;
  }
  SendToDtls(bytes.data(), bytes.size());
  return true;
}

void SrtpTransport::SendToDtls(const uint8_t* data, size_t size) {
  if (!dtls_ || dtls_->SendRtpPacket(reinterpret_cast<const char*>(data), size) < 0) {
    ++stats_.send_dropped;
  }
}

void SrtpTransport::OnRtpPacketFromDtls(cricket::DtlsTransport*, const char* data, size_t len,
                                        int64_t time_us) {
  std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(data),
                             reinterpret_cast<const uint8_t*>(data) + len);
  if (link_) {
    link_->Send(/*outgoing=*/false, std::move(bytes),
                [this](std::vector<uint8_t> p, int64_t arrival_us) {
                  HandleIncoming(std::move(p), arrival_us);
                });
    return;
  }
  HandleIncoming(std::move(bytes), time_us);
}

void SrtpTransport::HandleIncoming(std::vector<uint8_t> packet, int64_t time_us) {
  bool rtcp = IsRtcp(packet.data(), packet.size());
  if (packet.size() < (rtcp ? kMinRtcpSize : kMinRtpSize) ||
      (!options_.protect_disabled && !session_->IsActive())) {
    ++stats_.received_dropped;
    return;
  }
  if (!options_.protect_disabled) {
    // The session counts every failure and logs one in a hundred.
    bool ok = rtcp ? session_->UnprotectRtcp(&packet) : session_->UnprotectRtp(&packet);
    if (!ok) return;
  }
  rtc::CopyOnWriteBuffer buffer(packet.data(), packet.size());
  if (rtcp) {
    ++stats_.rtcp_received;
    if (rtcp_sink_) rtcp_sink_(std::move(buffer), time_us);
  } else {
    ++stats_.rtp_received;
    if (rtp_sink_) rtp_sink_(std::move(buffer), time_us);
  }
}

const SrtpTransport::Stats& SrtpTransport::stats() const {
  const SrtpSession::ReceiveStats& r = session_->receive_stats();
  stats_.unprotect.auth_failures = retired_.auth_failures + r.auth_failures;
  stats_.unprotect.replays = retired_.replays + r.replays;
  stats_.unprotect.too_short = retired_.too_short + r.too_short;
  stats_.unprotect.other_failures = retired_.other_failures + r.other_failures;
  return stats_;
}

void SrtpTransport::InsertLinkSimulator(const BuiltInNetworkBehaviorConfig& config,
                                        uint64_t seed) {
  link_ = std::make_unique<SimulatedTwoWayLink>(network_thread_, config, seed);
}

SrtpTransport::LinkStats SrtpTransport::link_stats(bool outgoing) const {
  LinkStats out;
  if (!link_) return out;
  const SimulatedPacketPipe::Stats& s = link_->stats(outgoing);
  out.sent = s.sent;
  out.delivered = s.delivered;
  out.lost = s.lost + s.queue_dropped;
  return out;
}

}  // namespace webrtc
