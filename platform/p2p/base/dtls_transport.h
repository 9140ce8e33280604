#ifndef P2P_BASE_DTLS_TRANSPORT_H_
#define P2P_BASE_DTLS_TRANSPORT_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "p2p/base/p2p_transport_channel.h"
#include "p2p/base/ssl_fingerprint.h"
#include "p2p/base/ssl_identity.h"
#include "rtc_base/message_handler.h"
#include "rtc_base/third_party/sigslot/sigslot.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace rtc {
enum SSLRole { SSL_CLIENT, SSL_SERVER };
}  // namespace rtc

namespace webrtc {
enum class DtlsTransportState { kNew, kConnecting, kConnected, kClosed, kFailed };
const char* DtlsTransportStateToString(DtlsTransportState state);
}  // namespace webrtc

namespace cricket {

// What else went wrong or ended on a DTLS transport, for its logs.
enum class DtlsEvent {
  kRemoteFingerprintRejected,  // code: the digest length given
  kCertificateNotSet,          // code: the OpenSSL error; our certificate or key refused
  kSrtpCiphersNotSet,          // code: the OpenSSL error
  kSetupFailed,                // code: the OpenSSL error
  kClosedByPeer,               // code: 0
  kReadError,                  // code: the SSL error
  kTransportError,             // code: the SSL error of a failed write
};
const char* DtlsEventToString(DtlsEvent event);

// SRTP protection profiles (RFC 5764 4.1.2, RFC 7714 14.2).
constexpr int kSrtpAes128CmSha1_80 = 0x0001;
constexpr int kSrtpAeadAes128Gcm = 0x0007;

// DTLS 1.2 (OpenSSL) over one ICE channel, and the demultiplexer of that
// bundled transport: STUN stays in ICE, DTLS records go to OpenSSL and
// their application data up through SignalReadPacket, RTP and RTCP go up
// untouched through SignalRtpPacketReceived once DTLS is connected,
// everything else is dropped and counted. The peer's certificate must match
// the fingerprint from its SDP; a mismatch fails the transport. Application
// data that arrives before the peer is verified is held (bounded) and goes
// up once it is; a peer's first flight that arrives before our role is set
// is kept and answered then. Runs on the ICE channel's network thread;
// signals must not destroy the transport.
class DtlsTransport : public sigslot::has_slots<>, public rtc::MessageHandler {
 public:
  // `identity` is this side's certificate, whose fingerprint went into our
  // SDP. `media_type` is kept for the transport logs (2: data).
  DtlsTransport(P2PTransportChannel* ice, std::shared_ptr<rtc::SSLIdentity> identity,
                int media_type = -1);
  ~DtlsTransport() override;

  P2PTransportChannel* ice_transport() const { return ice_; }
  int media_type() const { return media_type_; }

  // Client (a=setup:active) or server (passive). Set before it starts.
  bool SetDtlsRole(rtc::SSLRole role);
  bool GetDtlsRole(rtc::SSLRole* role) const;
  // The peer's fingerprint from its SDP. False on an unknown algorithm or a
  // digest of the wrong size; a certificate already received that does not
  // match fails the transport.
  bool SetRemoteFingerprint(const std::string& algorithm, const uint8_t* digest, size_t len);

  webrtc::DtlsTransportState dtls_state() const { return state_; }
  // The handshake finished; the state stays connecting until the peer's
  // certificate is checked against its fingerprint.
  bool handshake_done() const { return handshake_done_; }
  // Application packets read before the peer was verified, waiting.
  size_t held_packets() const { return held_.size(); }
  bool writable() const { return state_ == webrtc::DtlsTransportState::kConnected; }

  // Application data (SCTP) through DTLS; -1 unless connected.
  int SendPacket(const char* data, size_t len);
  // SRTP or SRTCP, already protected, straight onto ICE; -1 unless connected.
  int SendRtpPacket(const char* data, size_t len);

  // After the handshake: the negotiated SRTP profile and the keying material
  // of RFC 5764 4.2 ("EXTRACTOR-dtls_srtp").
  bool GetSrtpCryptoSuite(int* profile) const;
  bool ExportKeyingMaterial(const std::string& label, const uint8_t* context, size_t context_len,
                            bool use_context, uint8_t* out, size_t out_len) const;
  // The peer's certificate fingerprint (sha-256) once received.
  std::unique_ptr<rtc::SSLFingerprint> GetPeerFingerprint() const;
  // The group the handshake agreed its key on ("x25519", ...); empty before.
  std::string KeyExchangeGroup() const;

  // Sends close_notify and stops.
  void Close();

  // "DtlsTransport[<ice channel>|<role>|<state>]", for logs.
  std::string ToString() const;

  size_t dropped_packets() const { return dropped_packets_; }

  void OnMessage(rtc::Message* msg) override;

  // With the state left and the state entered.
  sigslot::signal3<DtlsTransport*, webrtc::DtlsTransportState, webrtc::DtlsTransportState>
      SignalDtlsState;
  sigslot::signal1<DtlsTransport*> SignalWritableState;
  sigslot::signal4<DtlsTransport*, const char*, size_t, int64_t> SignalReadPacket;
  sigslot::signal4<DtlsTransport*, const char*, size_t, int64_t> SignalRtpPacketReceived;
  // With the OpenSSL error code, 0 for a fingerprint mismatch or
  // kDtlsErrorTimeout when the retransmissions ran out.
  sigslot::signal2<DtlsTransport*, int> SignalDtlsHandshakeError;

  sigslot::signal3<DtlsTransport*, DtlsEvent, int> SignalDtlsEvent;

  // For tests that stand in a peer whose DTLS never answers (a path that
  // passes ICE checks and loses everything else): while a filter is set,
  // every incoming DTLS record of a transport for which it answers true is
  // dropped and counted before OpenSSL sees it. Null removes it. Any
  // thread; the filter itself runs on network threads.
  using IncomingDtlsFilter = std::function<bool(const DtlsTransport& transport)>;
  static void SetIncomingDtlsFilterForTesting(IncomingDtlsFilter drop);
  // For tests of a refused setup: the SRTP profile list (OpenSSL names,
  // colon-separated) transports set up from now on offer; empty restores
  // ours. Any thread.
  static void SetSrtpProfilesForTesting(const std::string& profiles);

  static constexpr int kDtlsErrorTimeout = -1;
  // Handshake flights are resent after 100 ms (a LAN answers a first
  // flight well within it; the 1 s of RFC 6347 would cost a second per lost
  // datagram), doubling up to 60 s, at most 12 times; the clock is
  // rtc::TimeMillis (a fake clock drives it).
  static constexpr int kInitialRetransmitMs = 100;
  static constexpr int kMaxRetransmitMs = 60000;
  static constexpr int kMaxRetransmits = 12;
  // What is held: application data before the peer is verified, and DTLS
  // datagrams before our role is set.
  static constexpr size_t kMaxHeldPackets = 32;
  static constexpr size_t kMaxHeldBytes = 64 * 1024;
  static constexpr size_t kMaxEarlyDatagrams = 4;

 private:
  void OnIceWritable(P2PTransportChannel* ice);
  void OnIceReadPacket(P2PTransportChannel* ice, const char* data, size_t len, int64_t time_us);
  // False with the event that names the refused step.
  bool SetupDtls(DtlsEvent* failure);
  void HandleDtlsDatagram(const char* data, size_t len, int64_t time_us);
  void ReplayEarlyDatagrams();
  void Deliver(const char* data, size_t len, int64_t time_us);
  void DeliverHeld();
  void DropHeld();
  void MaybeStartDtls();
  void ContinueHandshake();
  void ReadApplicationData(int64_t time_us);
  void FlushOutgoing();
  void SendDatagram(const std::string& datagram);
  void SendPending();
  bool VerifyPeer();
  // After each call into OpenSSL during the handshake: follows its timer.
  void UpdateRetransmitTimer();
  void ScheduleRetransmit(int delay_ms);
  void OnRetransmitTimeout();
  static unsigned int OnOpenSslTimer(SSL* ssl, unsigned int previous_us);
  bool DroppedByTestFilter() const;
  void Fail(int error);
  void SetState(webrtc::DtlsTransportState state);

  P2PTransportChannel* const ice_;
  const std::shared_ptr<rtc::SSLIdentity> identity_;
  const int media_type_;
  bool role_set_ = false;
  rtc::SSLRole role_ = rtc::SSL_CLIENT;
  std::unique_ptr<rtc::SSLFingerprint> remote_fingerprint_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* rbio_ = nullptr;  // owned by ssl_
  BIO* wbio_ = nullptr;  // owned by ssl_
  bool handshake_started_ = false;
  bool handshake_done_ = false;
  std::vector<std::string> pending_;  // datagrams waiting for ICE to be writable
  // The peer's DTLS datagrams that came before our role was set.
  std::vector<std::string> early_;
  // Application data read before the peer was verified, with its time.
  std::deque<std::pair<std::string, int64_t>> held_;
  size_t held_bytes_ = 0;
  // The datagrams of our last handshake flight, as sent.
  std::vector<std::string> last_flight_;
  // OpenSSL's current retransmission interval, as our timer callback set it.
  int timer_ms_ = kInitialRetransmitMs;
  bool timer_restarted_ = false;
  bool retransmit_scheduled_ = false;
  int retransmits_ = 0;
  webrtc::DtlsTransportState state_ = webrtc::DtlsTransportState::kNew;
  size_t dropped_packets_ = 0;
  // What every application read lands in: reads are the hot path.
  std::unique_ptr<char[]> read_buffer_;
};

}  // namespace cricket

#endif  // P2P_BASE_DTLS_TRANSPORT_H_
