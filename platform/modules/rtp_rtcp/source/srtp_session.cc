#include "modules/rtp_rtcp/source/srtp_session.h"

#include <openssl/crypto.h>
#include <srtp2/srtp.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "rtc_base/logging.h"

namespace webrtc {
namespace {

// Room for reordering: video bursts can reach hundreds of packets.
constexpr unsigned long kReplayWindowSize = 1024;
constexpr size_t kMinRtpSize = 12;
constexpr size_t kMinRtcpSize = 8;
constexpr size_t kSrtcpIndexSize = 4;
// Failures are logged for the first and then every this many.
constexpr uint64_t kLogEvery = 100;

// A session with a throwaway key, or null: making one works only once the
// library is initialised, by us or by another user in the process.
srtp_t CreateIdleSession() {
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = ssrc_any_inbound;
  uint8_t key[SRTP_MAX_KEY_LEN] = {0};
  policy.key = key;
  srtp_t session = nullptr;
  if (srtp_create(&session, &policy) != srtp_err_status_ok) {
    if (session != nullptr)
      srtp_dealloc(session);
    return nullptr;
  }
  return session;
}

// Lives as long as the process. The system's libsrtp2 does its crypto
// through a back end that unloads when its last session goes and takes
// milliseconds to load again; each call would pay that on the network
// thread between its handshake and its first packet. Never read: volatile
// keeps the store, so leak checkers still see the session held.
srtp_t volatile g_idle_session = nullptr;

}  // namespace

bool SrtpSession::InitLibrary() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    srtp_err_status_t err = srtp_init();
    g_idle_session = CreateIdleSession();
    // Some builds refuse a second srtp_init (another library in the process
    // came first); the library is as usable as after our own.
    ok = err == srtp_err_status_ok || g_idle_session != nullptr;
    if (ok && err != srtp_err_status_ok) {
      RTC_LOG(LS_INFO) << "libsrtp2 was initialised before us (srtp_init: "
                       << static_cast<int>(err) << ")";
    }
    if (!ok)
      RTC_LOG(LS_ERROR) << "srtp_init failed: " << static_cast<int>(err);
  });
  return ok;
}

namespace {

size_t TagLength(SrtpCryptoSuite suite, bool rtcp) {
  switch (suite) {
    case SrtpCryptoSuite::kAesCm128HmacSha1_80:
      return 10;
    case SrtpCryptoSuite::kAesCm128HmacSha1_32:
      // RFC 5764 4.1.2: SRTCP keeps the 80-bit tag.
      return rtcp ? 10 : 4;
    case SrtpCryptoSuite::kAeadAes128Gcm:
      return 16;
  }
  return 0;
}

bool SetPolicies(SrtpCryptoSuite suite, srtp_policy_t* policy) {
  switch (suite) {
    case SrtpCryptoSuite::kAesCm128HmacSha1_80:
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy->rtp);
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy->rtcp);
      return true;
    case SrtpCryptoSuite::kAesCm128HmacSha1_32:
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_32(&policy->rtp);
      srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy->rtcp);
      return true;
    case SrtpCryptoSuite::kAeadAes128Gcm:
      srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy->rtp);
      srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy->rtcp);
      return true;
  }
  return false;
}

}  // namespace

SrtpSession::SrtpSession() = default;

SrtpSession::~SrtpSession() {
  if (send_ != nullptr)
    srtp_dealloc(send_);
  if (receive_ != nullptr)
    srtp_dealloc(receive_);
}

bool SrtpSession::Create(SrtpCryptoSuite suite, const uint8_t* key, size_t key_size,
                         bool outbound, srtp_ctx_t_** session) {
  if (*session != nullptr) {
    srtp_dealloc(*session);
    *session = nullptr;
  }
  if (!InitLibrary())
    return false;
  const size_t expected = SrtpKeyAndSaltLength(suite);
  if (expected == 0 || key == nullptr || key_size != expected) {
    RTC_LOG(LS_WARNING) << "SRTP key of " << key_size << " bytes for "
                        << SrtpCryptoSuiteName(suite) << ", expected " << expected;
    return false;
  }
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  if (!SetPolicies(suite, &policy))
    return false;
  policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
  policy.ssrc.value = 0;
  // libsrtp copies the key during srtp_create.
  std::vector<uint8_t> key_copy(key, key + key_size);
  policy.key = key_copy.data();
  policy.window_size = kReplayWindowSize;
  // Audio is resent under its original sequence number.
  policy.allow_repeat_tx = 1;
  policy.next = nullptr;
  srtp_t created = nullptr;
  srtp_err_status_t err = srtp_create(&created, &policy);
  OPENSSL_cleanse(key_copy.data(), key_copy.size());
  if (err != srtp_err_status_ok) {
    RTC_LOG(LS_ERROR) << "srtp_create failed: " << static_cast<int>(err);
    if (created != nullptr)
      srtp_dealloc(created);
    return false;
  }
  *session = created;
  return true;
}

bool SrtpSession::SetSend(SrtpCryptoSuite suite, const uint8_t* key, size_t key_size) {
  if (!Create(suite, key, key_size, true, &send_))
    return false;
  send_suite_ = suite;
  return true;
}

bool SrtpSession::SetReceive(SrtpCryptoSuite suite, const uint8_t* key, size_t key_size) {
  return Create(suite, key, key_size, false, &receive_);
}

size_t SrtpSession::RtpOverhead() const { return TagLength(send_suite_, false); }

size_t SrtpSession::RtcpOverhead() const {
  return TagLength(send_suite_, true) + kSrtcpIndexSize;
}

bool SrtpSession::Protect(bool rtcp, uint8_t* data, size_t size, size_t capacity,
                          size_t* out_size) {
  const char* kind = rtcp ? "SRTCP" : "SRTP";
  if (send_ == nullptr) {
    ++protect_failures_;
    RTC_LOG(LS_WARNING) << "Failed to protect " << kind << " packet: no SRTP Session";
    return false;
  }
  const size_t needed = size + (rtcp ? RtcpOverhead() : RtpOverhead());
  if (data == nullptr || capacity < needed || needed > INT_MAX) {
    ++protect_failures_;
    RTC_LOG(LS_WARNING) << "Failed to protect " << kind << " packet: The buffer length "
                        << capacity << " is less than the needed " << needed;
    return false;
  }
  if (size < (rtcp ? kMinRtcpSize : kMinRtpSize)) {
    ++protect_failures_;
    RTC_LOG(LS_WARNING) << "Failed to protect " << kind << " packet of " << size << " bytes";
    return false;
  }
  int len = static_cast<int>(size);
  srtp_err_status_t err =
      rtcp ? srtp_protect_rtcp(send_, data, &len) : srtp_protect(send_, data, &len);
  if (err != srtp_err_status_ok) {
    if (protect_failures_++ % kLogEvery == 0)
      RTC_LOG(LS_WARNING) << "Failed to protect " << kind << " packet, err="
                          << static_cast<int>(err) << ", previous failure count: "
                          << protect_failures_ - 1;
    return false;
  }
  *out_size = static_cast<size_t>(len);
  return true;
}

bool SrtpSession::Unprotect(bool rtcp, uint8_t* data, size_t size, size_t* out_size) {
  const char* kind = rtcp ? "SRTCP" : "SRTP";
  const bool quiet = !rtcp && quiet_rtp_unprotect_;
  if (receive_ == nullptr) {
    ++receive_stats_.other_failures;
    if (!quiet) RTC_LOG(LS_WARNING) << "Failed to unprotect " << kind << " packet: no SRTP Session";
    return false;
  }
  const uint64_t previous_failures = receive_stats_.dropped();
  const size_t min_size = rtcp ? kMinRtcpSize + kSrtcpIndexSize : kMinRtpSize;
  uint64_t* counter = nullptr;
  int err_code = 0;
  if (data == nullptr || size < min_size || size > INT_MAX) {
    counter = &receive_stats_.too_short;
    err_code = static_cast<int>(srtp_err_status_bad_param);
  } else {
    int len = static_cast<int>(size);
    srtp_err_status_t err =
        rtcp ? srtp_unprotect_rtcp(receive_, data, &len) : srtp_unprotect(receive_, data, &len);
    if (err == srtp_err_status_ok) {
      *out_size = static_cast<size_t>(len);
      return true;
    }
    err_code = static_cast<int>(err);
    counter = &receive_stats_.other_failures;
    if (err == srtp_err_status_auth_fail)
      counter = &receive_stats_.auth_failures;
    else if (err == srtp_err_status_replay_fail || err == srtp_err_status_replay_old)
      counter = &receive_stats_.replays;
  }
  ++*counter;
  // A peer sending garbage must not flood the log.
  if (!quiet && previous_failures % kLogEvery == 0)
    RTC_LOG(LS_WARNING) << "Failed to unprotect " << kind << " packet, err=" << err_code
                        << ", previous failure count: " << previous_failures;
  return false;
}

bool SrtpSession::ProtectRtp(uint8_t* data, size_t size, size_t capacity, size_t* out_size) {
  return Protect(false, data, size, capacity, out_size);
}

bool SrtpSession::ProtectRtcp(uint8_t* data, size_t size, size_t capacity, size_t* out_size) {
  return Protect(true, data, size, capacity, out_size);
}

bool SrtpSession::UnprotectRtp(uint8_t* data, size_t size, size_t* out_size) {
  return Unprotect(false, data, size, out_size);
}

bool SrtpSession::UnprotectRtcp(uint8_t* data, size_t size, size_t* out_size) {
  return Unprotect(true, data, size, out_size);
}

bool SrtpSession::ProtectRtp(std::vector<uint8_t>* packet) {
  const size_t size = packet->size();
  packet->resize(size + RtpOverhead());
  size_t out = 0;
  bool ok = Protect(false, packet->data(), size, packet->size(), &out);
  packet->resize(ok ? out : size);
  return ok;
}

bool SrtpSession::ProtectRtcp(std::vector<uint8_t>* packet) {
  const size_t size = packet->size();
  packet->resize(size + RtcpOverhead());
  size_t out = 0;
  bool ok = Protect(true, packet->data(), size, packet->size(), &out);
  packet->resize(ok ? out : size);
  return ok;
}

bool SrtpSession::UnprotectRtp(std::vector<uint8_t>* packet) {
  size_t out = 0;
  if (!Unprotect(false, packet->data(), packet->size(), &out))
    return false;
  packet->resize(out);
  return true;
}

bool SrtpSession::UnprotectRtcp(std::vector<uint8_t>* packet) {
  size_t out = 0;
  if (!Unprotect(true, packet->data(), packet->size(), &out))
    return false;
  packet->resize(out);
  return true;
}

}  // namespace webrtc
