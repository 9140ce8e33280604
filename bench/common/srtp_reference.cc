#include "bench/common/srtp_reference.h"

#include <srtp2/srtp.h>
#include <string.h>

namespace zelk {
namespace bench {

namespace {

srtp_t CreateSession(bool outbound, std::vector<uint8_t>* key) {
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
  policy.key = key->data();
  policy.window_size = 1024;
  policy.allow_repeat_tx = 1;
  srtp_t session = nullptr;
  return srtp_create(&session, &policy) == srtp_err_status_ok ? session : nullptr;
}

}  // namespace

std::vector<uint8_t> SrtpBenchKey() {
  std::vector<uint8_t> key(30);
  for (size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<uint8_t>(i * 13 + 1);
  return key;
}

void FillRtpPacket(uint16_t seq, uint8_t* out) {
  static const std::vector<uint8_t> payload(kRtpPayloadSize, 0x5C);
  const uint8_t header[kRtpHeaderSize] = {0x80, 96, 0, 0, 0, 0, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44};
  memcpy(out, header, kRtpHeaderSize);
  out[2] = static_cast<uint8_t>(seq >> 8);
  out[3] = static_cast<uint8_t>(seq);
  memcpy(out + kRtpHeaderSize, payload.data(), payload.size());
}

void BareSrtpRoundTrips(benchmark::State& state) {
  // Our own sessions may have initialised the library before, and a second call does not
  // always answer ok; srtp_create below tells whether it can be used.
  srtp_init();
  std::vector<uint8_t> key = SrtpBenchKey();
  srtp_t sender = CreateSession(true, &key);
  srtp_t receiver = CreateSession(false, &key);
  if (sender == nullptr || receiver == nullptr) {
    state.SkipWithError("srtp_create failed");
  } else {
    uint8_t buffer[kRtpBufferSize];
    uint16_t seq = 0;
    for (auto _ : state) {
      FillRtpPacket(seq++, buffer);
      int len = static_cast<int>(kRtpHeaderSize + kRtpPayloadSize);
      if (srtp_protect(sender, buffer, &len) != srtp_err_status_ok ||
          srtp_unprotect(receiver, buffer, &len) != srtp_err_status_ok) {
        state.SkipWithError("SRTP failed");
        break;
      }
      benchmark::DoNotOptimize(buffer[kRtpHeaderSize]);
    }
    state.SetItemsProcessed(state.iterations());
  }
  // A session that was made is freed also when its twin could not be.
  if (sender != nullptr)
    srtp_dealloc(sender);
  if (receiver != nullptr)
    srtp_dealloc(receiver);
}

}  // namespace bench
}  // namespace zelk
