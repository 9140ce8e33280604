#ifndef MODULES_RTP_RTCP_SOURCE_SRTP_SESSION_H_
#define MODULES_RTP_RTCP_SOURCE_SRTP_SESSION_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/rtp_rtcp/source/srtp_key_material.h"

// libsrtp2's session handle, kept out of our headers.
struct srtp_ctx_t_;

namespace webrtc {

// SRTP and SRTCP (RFC 3711, RFC 7714) for one transport through libsrtp2:
// a sending context for our streams and a receiving one for the peer's,
// each keyed with key+salt as SplitDtlsSrtpKeyMaterial gives them. Any SSRC
// is accepted on either side. Not thread-safe: one thread (the network
// thread) uses a session at a time.
class SrtpSession {
 public:
  // What unprotecting refused. Refused packets are dropped; nothing of
  // them reaches the caller.
  struct ReceiveStats {
    uint64_t auth_failures = 0;
    uint64_t replays = 0;
    uint64_t too_short = 0;
    uint64_t other_failures = 0;
    uint64_t dropped() const { return auth_failures + replays + too_short + other_failures; }
  };

  // Initialises libsrtp2 once per process, accepting an initialisation by
  // another user of the library, and keeps one idle session for the life of
  // the process so that keying a call never reloads the library's crypto back
  // end. Sessions call it when first keyed; a host calls it early so that its
  // first handshake does not pay for it. Any thread; false when the library
  // cannot be used.
  static bool InitLibrary();

  SrtpSession();
  ~SrtpSession();
  SrtpSession(const SrtpSession&) = delete;
  SrtpSession& operator=(const SrtpSession&) = delete;

  // (Re)keys a direction. False, with that direction off, for a key of the
  // wrong length or when libsrtp refuses it.
  bool SetSend(SrtpCryptoSuite suite, const uint8_t* key, size_t key_size);
  bool SetReceive(SrtpCryptoSuite suite, const uint8_t* key, size_t key_size);
  bool SetSend(SrtpCryptoSuite suite, const std::vector<uint8_t>& key) {
    return SetSend(suite, key.data(), key.size());
  }
  bool SetReceive(SrtpCryptoSuite suite, const std::vector<uint8_t>& key) {
    return SetReceive(suite, key.data(), key.size());
  }
  bool IsActive() const { return send_ != nullptr && receive_ != nullptr; }

  // Bytes protecting adds at most, for the sending suite.
  size_t RtpOverhead() const;
  size_t RtcpOverhead() const;

  // In place: `data` holds `size` bytes of a plain packet and has room for
  // `capacity`, which must leave the overhead free. On success `*out_size`
  // is the protected size. On failure the bytes are not to be sent.
  bool ProtectRtp(uint8_t* data, size_t size, size_t capacity, size_t* out_size);
  bool ProtectRtcp(uint8_t* data, size_t size, size_t capacity, size_t* out_size);
  // In place; on failure the packet is to be dropped, and it is counted.
  bool UnprotectRtp(uint8_t* data, size_t size, size_t* out_size);
  bool UnprotectRtcp(uint8_t* data, size_t size, size_t* out_size);

  // The same on a vector, which is resized.
  bool ProtectRtp(std::vector<uint8_t>* packet);
  bool ProtectRtcp(std::vector<uint8_t>* packet);
  bool UnprotectRtp(std::vector<uint8_t>* packet);
  bool UnprotectRtcp(std::vector<uint8_t>* packet);

  const ReceiveStats& receive_stats() const { return receive_stats_; }
  // Failed SRTP unprotects are still counted but no longer logged (a
  // server that routinely sends what we cannot read); SRTCP ones are.
  void set_quiet_rtp_unprotect_failures(bool quiet) { quiet_rtp_unprotect_ = quiet; }
  uint64_t protect_failures() const { return protect_failures_; }

 private:
  bool Create(SrtpCryptoSuite suite, const uint8_t* key, size_t key_size, bool outbound,
              srtp_ctx_t_** session);
  bool Protect(bool rtcp, uint8_t* data, size_t size, size_t capacity, size_t* out_size);
  bool Unprotect(bool rtcp, uint8_t* data, size_t size, size_t* out_size);

  srtp_ctx_t_* send_ = nullptr;
  srtp_ctx_t_* receive_ = nullptr;
  SrtpCryptoSuite send_suite_ = SrtpCryptoSuite::kAesCm128HmacSha1_80;
  ReceiveStats receive_stats_;
  uint64_t protect_failures_ = 0;
  bool quiet_rtp_unprotect_ = false;
};

}  // namespace webrtc

#endif  // MODULES_RTP_RTCP_SOURCE_SRTP_SESSION_H_
