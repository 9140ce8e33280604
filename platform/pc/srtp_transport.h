#ifndef PC_SRTP_TRANSPORT_H_
#define PC_SRTP_TRANSPORT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "modules/rtp_rtcp/source/srtp_session.h"
#include "p2p/base/dtls_transport.h"
#include "rtc_base/copy_on_write_buffer.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "rtc_base/thread.h"
#include "test/network/simulated_two_way_link.h"

namespace webrtc {

// RTP and RTCP of all media sections over the bundled DTLS transport:
// protects what goes out, unprotects what comes in and tells the two apart
// by the second byte (RFC 5761 4). Keys come from the DTLS exporter when
// the handshake completes, with the cipher DTLS negotiated. A packet that
// fails to unprotect (authentication, replay, length) is dropped and
// counted; nothing of it goes up. Network thread only.
class SrtpTransport : public sigslot::has_slots<> {
 public:
  struct Options {
    // Packets go out and come in unprotected (a server of the service may
    // ask for it). Off unless a trial says so; a warning is logged.
    bool protect_disabled = false;
    // Quiets the unprotect-failure warnings of SRTP.
    bool warning_log_disabled = false;
  };
  // The options the installed field trials give.
  static Options OptionsFromFieldTrials();

  struct Stats {
    uint64_t rtp_sent = 0;
    uint64_t rtcp_sent = 0;
    uint64_t rtp_received = 0;
    uint64_t rtcp_received = 0;
    // Outgoing packets not sent: no keys yet, protection failed, the DTLS
    // transport refused them.
    uint64_t send_dropped = 0;
    // Incoming packets dropped before unprotecting: no keys yet, or too
    // short to be RTP or RTCP.
    uint64_t received_dropped = 0;
    // Incoming packets that failed to unprotect, by cause.
    SrtpSession::ReceiveStats unprotect;
  };

  using PacketSink = std::function<void(rtc::CopyOnWriteBuffer packet, int64_t packet_time_us)>;

  SrtpTransport(rtc::Thread* network_thread, const Options& options);
  explicit SrtpTransport(rtc::Thread* network_thread)
      : SrtpTransport(network_thread, OptionsFromFieldTrials()) {}
  ~SrtpTransport() override;
  SrtpTransport(const SrtpTransport&) = delete;
  SrtpTransport& operator=(const SrtpTransport&) = delete;

  // Not owned; null detaches. Keys at once when DTLS is already connected.
  void SetDtlsTransport(cricket::DtlsTransport* dtls);
  cricket::DtlsTransport* dtls_transport() const { return dtls_; }

  // Where unprotected packets go.
  void SetRtpSink(PacketSink sink) { rtp_sink_ = std::move(sink); }
  void SetRtcpSink(PacketSink sink) { rtcp_sink_ = std::move(sink); }
  // Called with true once packets can be sent, false when that ends.
  void SetReadyToSendCallback(std::function<void(bool)> callback);

  // Keys are in place (or protection is disabled) and DTLS is connected.
  bool IsReadyToSend() const;
  bool IsSrtpActive() const { return session_->IsActive(); }
  // The negotiated suite once keyed.
  std::optional<SrtpCryptoSuite> crypto_suite() const { return suite_; }

  // False, with the packet dropped and counted, when it cannot go out.
  bool SendRtpPacket(const rtc::CopyOnWriteBuffer& packet);
  bool SendRtcpPacket(const rtc::CopyOnWriteBuffer& packet);

  const Stats& stats() const;
  const Options& options() const { return options_; }

  // For tests: a simulated link between SRTP and the DTLS transport, both
  // directions, each with its own generator (seed and seed + 1). Packets
  // are carried by rtc::TimeMicros on the network thread.
  void InsertLinkSimulator(const BuiltInNetworkBehaviorConfig& config, uint64_t seed);
  // What the simulated link did so far, outgoing or incoming; zeros when
  // none is inserted.
  struct LinkStats {
    size_t sent = 0;
    size_t delivered = 0;
    size_t lost = 0;
  };
  LinkStats link_stats(bool outgoing) const;

 private:
  void OnDtlsState(cricket::DtlsTransport* dtls, DtlsTransportState old_state,
                   DtlsTransportState state);
  void OnRtpPacketFromDtls(cricket::DtlsTransport* dtls, const char* data, size_t len,
                           int64_t time_us);
  void MaybeSetupKeys();
  void ResetKeys();
  void UpdateReadyToSend();
  bool Send(const rtc::CopyOnWriteBuffer& packet, bool rtcp);
  void SendToDtls(const uint8_t* data, size_t size);
  void HandleIncoming(std::vector<uint8_t> packet, int64_t time_us);

  rtc::Thread* const network_thread_;
  const Options options_;
  cricket::DtlsTransport* dtls_ = nullptr;
  std::unique_ptr<SrtpSession> session_;
  // What sessions replaced on rekeying refused.
  SrtpSession::ReceiveStats retired_;
  std::optional<SrtpCryptoSuite> suite_;
  PacketSink rtp_sink_;
  PacketSink rtcp_sink_;
  std::function<void(bool)> ready_callback_;
  bool ready_ = false;
  mutable Stats stats_;

  std::unique_ptr<SimulatedTwoWayLink> link_;
};

}  // namespace webrtc

#endif  // PC_SRTP_TRANSPORT_H_
